// Velane's QR Code reader as an ES module. The WebAssembly is loaded once, on
// first use, from the file beside this one; nothing is fetched from elsewhere.
import createVelaneCore from './velane-core.js';

// The reader's pixel formats, in the order of velane::PixelFormat, and their bytes per pixel.
const FORMATS = { grey: [0, 1], rgb: [1, 3], rgba: [2, 4], bgr: [3, 3] };

const INT32_MIN = -2147483648;
const INT32_MAX = 2147483647;

// Each option: its default and the range it must lie in. The reader clamps the
// component's settings itself, as the component does.
const OPTIONS = {
	warp: { value: 1, kind: 'int', min: INT32_MIN },
	resolver: { value: 7, kind: 'int', min: INT32_MIN },
	forceVersion: { value: 0, kind: 'int', min: INT32_MIN },
	tryHarder: { value: true, kind: 'bool' },
	maxAttempts: { value: 64, kind: 'int', min: 1 },
	returnErrors: { value: false, kind: 'bool' },
	maxSymbols: { value: 8, kind: 'int', min: 1 },
	recordAttempts: { value: false, kind: 'bool' },
	maxMemory: { value: 0, kind: 'number', min: 0 },
	timeLimit: { value: 0, kind: 'number', min: 0 },
};

const isNode = typeof process === 'object' && typeof process.versions?.node === 'string';

let moduleSettings = {};
let corePromise = null;

/**
 * Settings for loading the WebAssembly, before the first read: `wasmBinary`
 * (the bytes of velane-core.wasm) or `locateFile(name, prefix)` (its URL), for
 * bundlers and hosts that place the file elsewhere.
 */
export function configure(settings = {}) {
	if (settings === null || typeof settings !== 'object')
		throw new TypeError('configure: settings must be an object');
	moduleSettings = { ...settings };
	corePromise = null;
}

function loadCore() {
	if (!corePromise) {
		corePromise = (async () => {
			const settings = { ...moduleSettings };
			// Under Node the glue would fetch() a file path, which fails: hand it the bytes.
			if (isNode && !settings.wasmBinary && !settings.locateFile) {
				const { readFile } = await import(/* webpackIgnore: true */ 'node:fs/promises');
				settings.wasmBinary = await readFile(new URL('./velane-core.wasm', import.meta.url));
			}
			return createVelaneCore(settings);
		})();
		// A failed load is not remembered: the next call tries again.
		corePromise.catch(() => {
			corePromise = null;
		});
	}
	return corePromise;
}

/** Loads the WebAssembly now rather than on the first read. */
export async function ready() {
	await loadCore();
}

/** The library's version, "major.minor.patch". */
export async function libraryVersion() {
	return (await loadCore()).version();
}

function checkedOptions(options) {
	if (options === undefined || options === null) options = {};
	if (typeof options !== 'object') throw new TypeError('readQRCodes: options must be an object');
	const out = {};
	for (const key of Object.keys(options))
		if (!(key in OPTIONS)) throw new TypeError(`readQRCodes: unknown option "${key}"`);
	for (const [key, spec] of Object.entries(OPTIONS)) {
		const v = options[key] === undefined ? spec.value : options[key];
		if (spec.kind === 'bool') {
			if (typeof v !== 'boolean') throw new TypeError(`readQRCodes: option "${key}" must be true or false`);
		} else {
			if (typeof v !== 'number' || !Number.isFinite(v) || (spec.kind === 'int' && !Number.isInteger(v)))
				throw new TypeError(`readQRCodes: option "${key}" must be ${spec.kind === 'int' ? 'an integer' : 'a finite number'}`);
			const max = spec.kind === 'int' ? INT32_MAX : Number.MAX_SAFE_INTEGER;
			if (v < spec.min || v > max)
				throw new RangeError(`readQRCodes: option "${key}" must be between ${spec.min} and ${max}, not ${v}`);
		}
		out[key] = v;
	}
	return out;
}

function checkedImage(image) {
	if (image === null || typeof image !== 'object')
		throw new TypeError('readQRCodes: the image must be an ImageData or {data, width, height}');
	const { width, height } = image;
	for (const [name, v] of [['width', width], ['height', height]])
		if (!Number.isInteger(v) || v <= 0 || v > INT32_MAX)
			throw new RangeError(`readQRCodes: image ${name} must be a positive integer, not ${v}`);
	const format = image.format === undefined ? 'rgba' : image.format;
	if (!Object.hasOwn(FORMATS, format))
		throw new TypeError(`readQRCodes: image format must be one of ${Object.keys(FORMATS).join(', ')}, not ${format}`);
	const [code, bytesPerPixel] = FORMATS[format];
	let { data } = image;
	if (data instanceof ArrayBuffer) data = new Uint8Array(data);
	else if (ArrayBuffer.isView(data)) data = new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
	else throw new TypeError('readQRCodes: image data must be a Uint8ClampedArray, Uint8Array or ArrayBuffer');
	const rowBytes = width * bytesPerPixel;
	const stride = image.rowStride === undefined ? rowBytes : image.rowStride;
	if (!Number.isInteger(stride) || stride < rowBytes || stride > INT32_MAX)
		throw new RangeError(`readQRCodes: image rowStride must be an integer of at least ${rowBytes}, not ${stride}`);
	const needed = stride * (height - 1) + rowBytes;
	if (data.byteLength < needed)
		throw new RangeError(
			`readQRCodes: image data holds ${data.byteLength} bytes, but ${width}x${height} ${format} needs ${needed}`);
	return { data: data.subarray(0, needed), width, height, stride, code };
}

/**
 * Reads the QR Codes in an image: an ImageData, or {data, width, height} with
 * optional format ("rgba", "rgb", "grey", "bgr") and rowStride. Resolves to the
 * symbols read, none when there is none; when the memory or time limit ended the
 * search, the symbols read before it and last a result with ok false and
 * errorCode 6 or 7. Rejects on an argument that is no image or option, and when
 * the module itself runs out of memory.
 */
export async function readQRCodes(imageData, options) {
	const image = checkedImage(imageData);
	const opts = checkedOptions(options);
	const core = await loadCore();
	const pointer = core._malloc(image.data.byteLength);
	if (!pointer)
		throw new RangeError(`readQRCodes: out of memory for a ${image.width}x${image.height} image`);
	let answer;
	try {
		core.HEAPU8.set(image.data, pointer);
		answer = core.read(pointer, image.width, image.height, image.stride, image.code, opts);
	} catch (e) {
		// The module stopped (it aborted or trapped): a fresh one for the next call.
		corePromise = null;
		throw new Error(`readQRCodes: the decoder stopped: ${e && e.message ? e.message : e}`);
	} finally {
		try {
			core._free(pointer);
		} catch {
			// Nothing to free in a module that stopped.
		}
	}
	if (typeof answer === 'string') throw new Error(`readQRCodes: ${answer}`);
	for (const r of answer) r.format = 'QRCode';
	return answer;
}

/** The first symbol read (or the limit that stopped the search), or null. */
export async function readQRCode(imageData, options) {
	const results = await readQRCodes(imageData, { ...options, maxSymbols: 1 });
	return results.length ? results[0] : null;
}
