// The README's picture of the page: a fixture image read, outlined and listed.
// node web/tools/screenshot.mjs [OUT.png] (after web/build.sh).
import path from 'node:path';
import { serve, launch, fixtures, webRoot } from '../test/support.mjs';

const out = path.resolve(process.argv[2] || path.join(webRoot, '..', 'docs', 'web-page.png'));
const server = await serve();
const browser = await launch();
try {
	const page = await browser.newPage();
	await page.setViewport({ width: 760, height: 820 });
	await page.goto(`${server.origin}/page/`);
	await page.waitForFunction(() => document.getElementById('status').dataset.state === 'idle', { timeout: 30000 });
	await (await page.$('#file')).uploadFile(path.join(fixtures, 'rotate_023deg_v03_L.png'));
	await page.waitForFunction(() => document.getElementById('status').dataset.state === 'done', { timeout: 30000 });
	await page.screenshot({ path: out });
	console.log(`screenshot: ${out}`);
} finally {
	await browser.close();
	await server.close();
}
