// The page: pictures in (file, drop, paste, camera), decoded in a Web Worker,
// symbols outlined on the picture and each new payload listed once.

const $ = (id) => document.getElementById(id);
const stage = $('stage');
const picture = $('picture');
const video = $('video');
const overlay = $('overlay');
const statusLine = $('status');
const errorLine = $('error');
const resultList = $('results');
const cameraButton = $('camera');

const SVG = 'http://www.w3.org/2000/svg';
// Camera frames: one symbol, and few attempts on most frames so that they keep
// coming (about 40 ms for an empty 1280x720 frame); every fourth frame looks harder.
const CAMERA_ATTEMPTS = [4, 4, 4, 32];
// Reader options from the address, e.g. ?tryHarder=false&timeLimit=0.5, for pictures;
// the reader refuses what it does not know, and the page says so.
const PICTURE_OPTIONS = { maxSymbols: 8 };
for (const [key, value] of new URLSearchParams(location.search))
	PICTURE_OPTIONS[key] = value === 'true' ? true : value === 'false' ? false : Number(value);

// ---- the worker

const worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
const pending = new Map();
let nextId = 1;
let workerReady = false;

worker.onmessage = ({ data }) => {
	if (data.type === 'ready') {
		workerReady = true;
		$('version').textContent = `Velane ${data.version}, WebAssembly in a Web Worker`;
		if (statusLine.dataset.state === 'loading') setStatus('idle', 'Ready.');
	} else if (data.type === 'failed') {
		showError(data.error);
		setStatus('error', 'The decoder is not available.');
	} else if (data.type === 'read') {
		const job = pending.get(data.id);
		pending.delete(data.id);
		if (job) data.error ? job.reject(new Error(data.error)) : job.resolve(data);
	}
};
worker.onerror = (e) => {
	e.preventDefault();
	showError(`The decoder could not be started: ${e.message || 'the worker failed to load'}`);
	setStatus('error', 'The decoder is not available.');
	for (const job of pending.values()) job.reject(new Error('the worker failed'));
	pending.clear();
};

function decode(imageData, options) {
	return new Promise((resolve, reject) => {
		const id = nextId++;
		pending.set(id, { resolve, reject });
		const image = { data: imageData.data, width: imageData.width, height: imageData.height };
		worker.postMessage({ id, image, options }, [imageData.data.buffer]);
	});
}

// ---- what the page shows

function setStatus(state, text) {
	statusLine.dataset.state = state;
	statusLine.textContent = text;
}

function showError(text) {
	errorLine.textContent = text;
	errorLine.hidden = false;
}

function clearError() {
	errorLine.hidden = true;
	errorLine.textContent = '';
}

function hex(bytes) {
	return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join(' ');
}

function textOf(r) {
	if (r.text) return r.text;
	return new TextDecoder('utf-8', { fatal: false }).decode(r.bytes);
}

function setOverlay(width, height, results) {
	overlay.setAttribute('viewBox', `0 0 ${width} ${height}`);
	overlay.replaceChildren();
	for (const r of results) {
		if (!r.position) continue;
		const { topLeft, topRight, bottomRight, bottomLeft } = r.position;
		const polygon = document.createElementNS(SVG, 'polygon');
		polygon.setAttribute('points', [topLeft, topRight, bottomRight, bottomLeft].map((p) => `${p.x},${p.y}`).join(' '));
		overlay.append(polygon);
	}
}

// The overlay covers exactly the picture as laid out, whatever its scale.
function fitOverlay() {
	const shown = video.hidden ? picture : video;
	const box = shown.getBoundingClientRect();
	const outer = stage.getBoundingClientRect();
	Object.assign(overlay.style, {
		left: `${box.left - outer.left - stage.clientLeft}px`,
		top: `${box.top - outer.top - stage.clientTop}px`,
		width: `${box.width}px`,
		height: `${box.height}px`,
	});
}
new ResizeObserver(fitOverlay).observe(stage);

const seen = new Map();

function field(list, name, value) {
	const div = document.createElement('div');
	const dt = document.createElement('dt');
	const dd = document.createElement('dd');
	dt.textContent = name;
	dd.textContent = value;
	div.append(dt, dd);
	list.append(div);
}

function textElement(text) {
	const p = document.createElement('p');
	p.className = 'text';
	// Only web addresses become links; anything else stays text.
	if (/^https?:\/\/\S+$/i.test(text)) {
		const a = document.createElement('a');
		a.href = text;
		a.rel = 'noopener noreferrer';
		a.target = '_blank';
		a.textContent = text;
		p.append(a);
	} else {
		p.textContent = text;
	}
	return p;
}

// Lists each payload once; a payload read again only flashes its entry.
function list(results, ms) {
	let added = 0;
	for (const r of results) {
		const key = hex(r.bytes);
		const known = seen.get(key);
		if (known) {
			known.classList.remove('again');
			void known.offsetWidth;
			known.classList.add('again');
			continue;
		}
		const li = document.createElement('li');
		li.dataset.hex = key.replaceAll(' ', '');
		li.append(textElement(textOf(r)));
		const bytes = document.createElement('p');
		bytes.className = 'hex';
		bytes.textContent = key || '(no bytes)';
		li.append(bytes);
		const dl = document.createElement('dl');
		field(dl, 'Version', String(r.version));
		field(dl, 'Level', r.level || '?');
		field(dl, 'Bytes', String(r.bytes.length));
		field(dl, 'Time', `${ms.toFixed(1)} ms`);
		li.append(dl);
		resultList.prepend(li);
		seen.set(key, li);
		added++;
	}
	$('count').textContent = String(seen.size);
	return added;
}

function plural(n, word) {
	return `${n} ${word}${n === 1 ? '' : 's'}`;
}

// ---- pictures

let pictureJob = 0;

async function readPicture(file) {
	if (!file) return;
	clearError();
	stopCamera();
	const job = ++pictureJob;
	const name = file.name || 'the pasted image';
	let bitmap;
	try {
		bitmap = await createImageBitmap(file);
	} catch {
		showError(`"${name}" is not an image this browser can read.`);
		setStatus('error', 'No picture read.');
		return;
	}
	if (job !== pictureJob) return;
	picture.width = bitmap.width;
	picture.height = bitmap.height;
	// Small pictures shown larger, by a whole factor so that modules stay sharp.
	const zoom = Math.max(1, Math.floor(360 / Math.max(bitmap.width, bitmap.height)));
	picture.style.width = zoom > 1 ? `${bitmap.width * zoom}px` : '';
	const context = picture.getContext('2d', { willReadFrequently: true });
	context.drawImage(bitmap, 0, 0);
	bitmap.close();
	stage.classList.remove('empty');
	setOverlay(picture.width, picture.height, []);
	fitOverlay();
	setStatus('decoding', `Reading ${name}…`);
	try {
		const { results: all, ms } = await decode(context.getImageData(0, 0, picture.width, picture.height), PICTURE_OPTIONS);
		if (job !== pictureJob) return;
		// A limit that ended the search comes last, after the symbols read before it.
		const results = all.filter((r) => r.ok);
		const stopped = all.find((r) => !r.ok);
		if (stopped) showError(`Reading ${name} stopped early: ${stopped.error}.`);
		setOverlay(picture.width, picture.height, results);
		list(results, ms);
		setStatus('done', results.length
			? `${plural(results.length, 'symbol')} read in ${ms.toFixed(1)} ms (${picture.width}×${picture.height}).`
			: `No QR Code found in ${name} (${ms.toFixed(1)} ms).`);
	} catch (e) {
		if (job !== pictureJob) return;
		showError(`${name} could not be read: ${e.message}`);
		setStatus('error', 'No picture read.');
	}
}

$('file').addEventListener('change', (e) => {
	readPicture(e.target.files[0]);
	e.target.value = '';
});

for (const type of ['dragenter', 'dragover']) {
	document.addEventListener(type, (e) => {
		e.preventDefault();
		stage.classList.add('dragging');
	});
}
document.addEventListener('dragleave', (e) => {
	if (!e.relatedTarget) stage.classList.remove('dragging');
});
document.addEventListener('drop', (e) => {
	e.preventDefault();
	stage.classList.remove('dragging');
	const file = e.dataTransfer && e.dataTransfer.files[0];
	if (file) readPicture(file);
	else showError('Nothing to read was dropped: drop an image file.');
});

document.addEventListener('paste', (e) => {
	const items = e.clipboardData ? Array.from(e.clipboardData.items) : [];
	const item = items.find((i) => i.kind === 'file' && i.type.startsWith('image/'));
	if (item) {
		e.preventDefault();
		readPicture(item.getAsFile());
	} else if (items.some((i) => i.kind === 'file')) {
		showError('The pasted file is not an image.');
	}
});

// ---- the camera

let stream = null;
let frames = 0;
const grab = document.createElement('canvas');

function cameraMessage(e) {
	switch (e && e.name) {
	case 'NotAllowedError':
	case 'SecurityError':
		return 'Camera permission denied: allow the camera for this page and try again.';
	case 'NotFoundError':
	case 'OverconstrainedError':
		return 'No camera found.';
	case 'NotReadableError':
		return 'The camera is in use by another program.';
	default:
		return `The camera could not be started: ${(e && e.message) || e}`;
	}
}

async function startCamera() {
	clearError();
	if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) {
		showError('This page cannot use a camera here: it needs https or localhost, and a browser with camera access.');
		return;
	}
	try {
		stream = await navigator.mediaDevices.getUserMedia({
			audio: false,
			video: { facingMode: { ideal: 'environment' }, width: { ideal: 1280 }, height: { ideal: 720 } },
		});
	} catch (e) {
		stream = null;
		showError(cameraMessage(e));
		setStatus('error', 'Camera not started.');
		return;
	}
	pictureJob++;
	for (const track of stream.getVideoTracks()) track.addEventListener('ended', () => {
		stopCamera();
		showError('The camera stopped.');
	});
	video.srcObject = stream;
	video.hidden = false;
	picture.hidden = true;
	stage.classList.remove('empty');
	setOverlay(1, 1, []);
	cameraButton.textContent = 'Stop camera';
	cameraButton.classList.add('stop');
	frames = 0;
	setStatus('camera', 'Camera on: point it at a QR Code.');
	try {
		await video.play();
	} catch (e) {
		if (stream) showError(cameraMessage(e));
	}
	scanFrame(stream);
}

function stopCamera() {
	if (!stream) return;
	for (const track of stream.getTracks()) track.stop();
	stream = null;
	video.srcObject = null;
	video.hidden = true;
	picture.hidden = false;
	cameraButton.textContent = 'Start camera';
	cameraButton.classList.remove('stop');
	setOverlay(1, 1, []);
	if (!picture.width) stage.classList.add('empty');
	setStatus('idle', `Camera off after ${plural(frames, 'frame')}.`);
}

function nextFrame(fn) {
	if (video.requestVideoFrameCallback) video.requestVideoFrameCallback(() => fn());
	else requestAnimationFrame(() => fn());
}

// One frame in the worker at a time: frames come as fast as the decoder allows.
async function scanFrame(own) {
	if (stream !== own) return;
	const width = video.videoWidth;
	const height = video.videoHeight;
	if (!width || !height || !workerReady) {
		setTimeout(() => scanFrame(own), 50);
		return;
	}
	if (grab.width !== width || grab.height !== height) {
		grab.width = width;
		grab.height = height;
	}
	const context = grab.getContext('2d', { willReadFrequently: true });
	context.drawImage(video, 0, 0, width, height);
	try {
		const maxAttempts = CAMERA_ATTEMPTS[frames % CAMERA_ATTEMPTS.length];
		const { results: all, ms } = await decode(context.getImageData(0, 0, width, height), { maxSymbols: 1, maxAttempts });
		if (stream !== own) return;
		const results = all.filter((r) => r.ok);
		frames++;
		stage.dataset.frames = String(frames);
		setOverlay(width, height, results);
		fitOverlay();
		const added = list(results, ms);
		setStatus('camera', `Camera on: ${plural(frames, 'frame')} read, the last in ${ms.toFixed(0)} ms` +
			(added ? `; ${plural(added, 'new code')}.` : '.'));
	} catch (e) {
		if (stream !== own) return;
		showError(`A camera frame could not be read: ${e.message}`);
	}
	nextFrame(() => scanFrame(own));
}

cameraButton.addEventListener('click', () => (stream ? stopCamera() : startCamera()));
