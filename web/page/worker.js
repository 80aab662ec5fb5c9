// Decodes off the page's thread, one image at a time, so that the page stays responsive.
import { readQRCodes, ready, libraryVersion } from '../dist/velane.js';

ready().then(
	async () => postMessage({ type: 'ready', version: await libraryVersion() }),
	(e) => postMessage({ type: 'failed', error: `The decoder could not be loaded: ${e.message || e}` }),
);

onmessage = async ({ data }) => {
	const { id, image, options } = data;
	const start = performance.now();
	try {
		const results = await readQRCodes(image, options);
		const ms = performance.now() - start;
		postMessage({ type: 'read', id, results, ms }, results.map((r) => r.bytes.buffer));
	} catch (e) {
		postMessage({ type: 'read', id, error: e.message || String(e), ms: performance.now() - start });
	}
};
