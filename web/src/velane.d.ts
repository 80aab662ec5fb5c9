// Velane's QR Code reader, compiled to WebAssembly.

export interface Point {
	x: number;
	y: number;
}

/** The symbol's outer corners in the image's pixel coordinates. */
export interface Position {
	topLeft: Point;
	topRight: Point;
	bottomLeft: Point;
	bottomRight: Point;
}

export interface StructuredAppend {
	present: boolean;
	/** 0-based index of this symbol, and the number of symbols of the sequence. */
	index: number;
	count: number;
	parity: number;
}

export interface Segment {
	mode: 'numeric' | 'alphanumeric' | 'byte' | 'kanji' | 'hanzi';
	/** The ECI designator in force, -1 when none. */
	eci: number;
	fnc1: boolean;
	/** Where the segment's characters lie in `bytes`. */
	begin: number;
	length: number;
}

export interface Header {
	kind: 'eci' | 'fnc1First' | 'fnc1Second' | 'structuredAppend';
	/** The ECI designator, or the FNC1 application indicator; -1 when none. */
	value: number;
	/** The length of the decoded bytes when the header was read. */
	at: number;
	/** The header's 4-bit fields as coded, for a structured append header. */
	structuredAppend?: { position: number; total: number; parity: number };
}

export interface Result {
	format: 'QRCode';
	ok: boolean;
	/** Text of codewords that did not check (returnErrors only); never ok. */
	unverified: boolean;
	/** The payload as UTF-8, converted segment by segment. */
	text: string;
	/** The payload's bytes as coded. */
	bytes: Uint8Array;
	errorCode: number;
	/** The error code's message in English; empty on success. */
	error: string;
	errorMessage: string;
	/** 1 to 40; 0 where the decode did not get that far. */
	version: number;
	level: 'L' | 'M' | 'Q' | 'H' | '';
	mask: number;
	eci: number[];
	structuredAppend: StructuredAppend;
	fnc1: boolean;
	segments: Segment[];
	headers: Header[];
	/** "]Q1" to "]Q6". */
	symbologyIdentifier: string;
	/** "text", "binary", "gs1" or "iso15434". */
	contentType: string;
	mirrored: boolean;
	inverted: boolean;
	/** The angle of the symbol's upper side in degrees, clockwise positive. */
	orientation: number;
	position: Position | null;
	/** Finder centres: the corner first, then the end of the column axis, then of the row axis. */
	finder: [Point, Point, Point] | null;
	needDotSize: number;
	threshold: number;
	/** The sampled modules ('1' dark), row by row from the top. */
	matrix: string;
	attempts: number;
	attempt: string;
	/** With recordAttempts: every attempt made and the code it ended with. */
	tried: string[];
}

export interface ReaderOptions {
	/** The component's settings: warp 1-6, resolver -128-128, forceVersion 0-40 (0: estimate). */
	warp?: number;
	resolver?: number;
	forceVersion?: number;
	/** false: exactly one attempt with exactly these settings. Default true. */
	tryHarder?: boolean;
	/** Upper bound on the decodes of one symbol search. Default 64. */
	maxAttempts?: number;
	/** A failure whose codewords were read still carries their text, marked unverified. */
	returnErrors?: boolean;
	/** Upper bound on the symbols returned. Default 8. */
	maxSymbols?: number;
	/** Keep a line per attempt in Result.tried. */
	recordAttempts?: boolean;
	/** Bytes a decode may allocate; 0: the default. */
	maxMemory?: number;
	/** Seconds from the start of the decode; 0: no limit. */
	timeLimit?: number;
}

/** An ImageData, or pixels of another layout. */
export interface Pixels {
	data: Uint8ClampedArray | Uint8Array | ArrayBuffer | ArrayBufferView;
	width: number;
	height: number;
	/** Default "rgba". */
	format?: 'rgba' | 'rgb' | 'grey' | 'bgr';
	/** Bytes from one row to the next; default width times the bytes per pixel. */
	rowStride?: number;
}

export interface ModuleSettings {
	/** The bytes of velane-core.wasm. */
	wasmBinary?: ArrayBuffer | Uint8Array;
	/** Where to find velane-core.wasm. */
	locateFile?: (name: string, prefix: string) => string;
}

/**
 * The symbols read; when a limit ended the search, a last result with ok false and errorCode 6
 * (memory) or 7 (time). Rejects on an argument that is no image or option.
 */
export function readQRCodes(imageData: ImageData | Pixels, options?: ReaderOptions): Promise<Result[]>;
export function readQRCode(imageData: ImageData | Pixels, options?: ReaderOptions): Promise<Result | null>;
export function configure(settings?: ModuleSettings): void;
export function ready(): Promise<void>;
export function libraryVersion(): Promise<string>;
