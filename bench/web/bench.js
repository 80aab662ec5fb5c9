// In the page: the three decoders on the same ImageData, interleaved, timed with
// performance.now(). run.mjs drives it image by image.
import { readQRCodes, ready } from '/web/dist/velane.js';
import { readBarcodes, prepareZXingModule } from '/bench/node_modules/zxing-wasm/dist/es/reader/index.js';

// zxing-wasm's own default fetches its .wasm from a CDN: point it at the local copy.
prepareZXingModule({
	overrides: { locateFile: (name, prefix) => (name.endsWith('.wasm') ? '/bench/node_modules/zxing-wasm/dist/reader/zxing_reader.wasm' : prefix + name) },
	fireImmediately: true,
});

const hex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
const utf8hex = (text) => hex(new TextEncoder().encode(text));

// Each decoder gives the payload's bytes and text, or null.
const DECODERS = {
	velane: async (img) => {
		const [r] = await readQRCodes(img, { maxSymbols: 1 });
		return r ? { bytes: hex(r.bytes), text: utf8hex(r.text) } : null;
	},
	// What the page asks for most camera frames.
	'velane-4': async (img) => {
		const [r] = await readQRCodes(img, { maxSymbols: 1, maxAttempts: 4 });
		return r ? { bytes: hex(r.bytes), text: utf8hex(r.text) } : null;
	},
	// The component alone, one attempt.
	'velane-fast': async (img) => {
		const [r] = await readQRCodes(img, { maxSymbols: 1, tryHarder: false });
		return r ? { bytes: hex(r.bytes), text: utf8hex(r.text) } : null;
	},
	zxing: async (img) => {
		const found = (await readBarcodes(img, { formats: ['QRCode'], tryHarder: true, maxNumberOfSymbols: 1 })).filter((r) => r.isValid);
		return found.length ? { bytes: hex(found[0].bytes), text: utf8hex(found[0].text) } : null;
	},
	jsqr: async (img) => {
		const r = window.jsQR(img.data, img.width, img.height);
		return r ? { bytes: hex(r.binaryData), text: utf8hex(r.data) } : null;
	},
};

async function imageDataOf(url, size) {
	const bitmap = await createImageBitmap(await (await fetch(url)).blob());
	const [w, h] = size || [bitmap.width, bitmap.height];
	const canvas = new OffscreenCanvas(w, h);
	const context = canvas.getContext('2d', { willReadFrequently: true });
	context.fillStyle = '#fff';
	context.fillRect(0, 0, w, h);
	context.drawImage(bitmap, 0, 0, w, h);
	return context.getImageData(0, 0, w, h);
}

const median = (xs) => {
	const s = [...xs].sort((a, b) => a - b);
	return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

window.benchReady = (async () => {
	await ready();
	await readBarcodes(new ImageData(8, 8), { formats: ['QRCode'] });
})();

// One image: the same ImageData to each decoder in turn, reps times; each decoder's answer and median time.
window.benchImage = async (url, size, reps, wanted) => {
	const img = await imageDataOf(url, size);
	const out = {};
	const times = Object.fromEntries(Object.keys(DECODERS).map((k) => [k, []]));
	for (let rep = 0; rep < reps + 1; rep++)
		for (const [name, decode] of Object.entries(DECODERS)) {
			const t0 = performance.now();
			const r = await decode(img);
			const ms = performance.now() - t0;
			if (rep === 0) out[name] = { read: !!r && (wanted.includes(r.bytes) || wanted.includes(r.text)), any: !!r };
			else times[name].push(ms);
		}
	for (const name of Object.keys(DECODERS)) out[name].ms = median(times[name]);
	return { width: img.width, height: img.height, ...out };
};
