"""The Debian packages the fixture scripts need, installed the way tools/setup.sh installs.

The fixture scripts call install() when an encoder or a module is missing. It
runs `tools/setup.sh --fixtures`, which refreshes the package lists before it
installs (a fresh machine has none, a long-idle one has lists that name
versions the mirror no longer holds) and uses sudo when not run as root.
"""

import importlib
import os
import subprocess
import sys

SETUP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "setup.sh")


def install(why):
	"""Installs the fixture group of tools/setup.sh; why names what was missing."""
	print("fixtures: %s is missing: bash %s --fixtures" % (why, SETUP), file=sys.stderr)
	done = subprocess.run(["bash", SETUP, "--fixtures"])
	if done.returncode != 0:
		raise SystemExit("fixtures: bash %s --fixtures failed (status %d): install %s by hand"
						 % (SETUP, done.returncode, why))
	# Modules installed just now are imported by this same process.
	importlib.invalidate_caches()
