// The WebAssembly build's one-attempt decode (tryHarder false) against a
// corpus folder's faithful.jsonl, field by field, in Node: does the module
// compute what the native build does? PNG images only (pngjs); the JPEGs are
// counted as skipped. node bench/web/faithful.mjs CORPUS_FOLDER...
import { readFileSync } from 'node:fs';
import { createHash } from 'node:crypto';
import path from 'node:path';
import { createRequire } from 'node:module';
import { readQRCodes } from '../../web/dist/velane.js';

const { PNG } = createRequire(import.meta.url)('../../web/node_modules/pngjs');
const hex = (b) => Buffer.from(b).toString('hex');
const pairs = (ps) => ps.map((p) => [p.x, p.y]);

let same = 0, differ = 0, skipped = 0;
for (const folder of process.argv.slice(2)) {
	for (const line of readFileSync(path.join(folder, 'faithful.jsonl'), 'utf8').split('\n').filter(Boolean)) {
		const ref = JSON.parse(line);
		if (!ref.file.endsWith('.png')) {
			skipped++;
			continue;
		}
		const png = PNG.sync.read(readFileSync(path.join(folder, ref.file)));
		const [r] = await readQRCodes({ data: png.data, width: png.width, height: png.height },
			{ tryHarder: false, maxSymbols: 1, forceVersion: ref.force_version || 0 });
		const got = r ? {
			ok: true, threshold: r.threshold, finder: pairs(r.finder), version: r.version,
			corners: pairs([r.position.topLeft, r.position.topRight, r.position.bottomLeft, r.position.bottomRight]),
			need_dot_size: r.needDotSize, matrix_sha1: createHash('sha1').update(r.matrix).digest('hex'),
			level: r.level, mask: r.mask, eci: r.eci, bytes_hex: hex(r.bytes),
		} : { ok: false };
		const fields = Object.keys(got).filter((k) => JSON.stringify(got[k]) !== JSON.stringify(ref[k]));
		if (fields.length) {
			differ++;
			console.log(`${path.basename(folder)}/${ref.file}: ${fields.map((k) => `${k} ${JSON.stringify(got[k])} != ${JSON.stringify(ref[k])}`).join('; ')}`);
		} else same++;
	}
}
console.log(`${same} same, ${differ} differ, ${skipped} skipped (not PNG)`);
process.exitCode = differ ? 1 : 0;
