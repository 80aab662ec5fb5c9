// Google Benchmark cases for each stage of a decode and for the whole decode, on
// the generated scenes of BenchScenes. Every case is registered once per scene, as
// STAGE/SCENE, e.g. ReadQRCode/1920x1080-v10.
//
//   velane_bench [--benchmark_filter=REGEX] [--benchmark_repetitions=N] ...
#include "BenchScenes.h"

#include "finder/CenterDots.h"
#include "finder/FindPattern.h"
#include "geometry/Coordinates.h"
#include "geometry/ImageReader.h"
#include "image/FrontImage.h"
#include "reader/ImageOps.h"
#include "reader/ReadQRCode.h"
#include "symbol/Decorder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace velane;
using velane::bench::TScene;

// A scene with everything the later stages start from, worked out once.
struct TPrepared {
	TScene Scene;
	ImageView View;
	TPlaneInteger Colours;
	TPlaneBoolean Bits;
	TLines Horizontal;
	TLines Vertical;
	std::array<TPoint, 3> Centres{};
	bool Located = false;
	TPlaneBoolean Matrix;
	std::int32_t MatrixSize = 0;
};

std::unique_ptr<TPrepared> Prepare(TScene scene)
{
	auto p = std::make_unique<TPrepared>();
	p->Scene = std::move(scene);
	p->View.data = p->Scene.Rgb.data();
	p->View.width = p->Scene.Width;
	p->View.height = p->Scene.Height;
	p->View.format = PixelFormat::RGB8;
	p->Colours = reader::ColourPlaneOf(p->View);
	TFrontImage front;
	p->Bits = front.load(p->Colours, p->Scene.Width, p->Scene.Height);

	TFindPattern finder;
	finder.HorizontalScan(p->Bits, p->Scene.Width, p->Scene.Height);
	finder.VerticalScan(p->Bits, p->Scene.Width, p->Scene.Height);
	p->Horizontal = finder.GetHorizontalLines();
	p->Vertical = finder.GetVerticalLines();

	TCoordinates locator;
	if (locator.ImageLoad(p->Bits, p->Scene.Width, p->Scene.Height) == 0) {
		p->Located = true;
		p->Centres = {locator.GetUpperLeft(), locator.GetUpperRight(), locator.GetLowerLeft()};
		p->Matrix = TImageReader::SampleModules(locator, p->Bits, p->Scene.Width, p->Scene.Height);
		p->MatrixSize = p->Matrix.Width();
	}
	if (!p->Scene.Text.empty()) {
		ReaderOptions options;
		options.tryHarder = false;
		const ReadResult r = ReadQRCode(p->View, options);
		if (!r.ok || r.bytes != p->Scene.Text)
			throw std::runtime_error("bench scene " + p->Scene.Name + " does not decode");
	}
	return p;
}

void SetPixels(benchmark::State& state, const TPrepared& p)
{
	state.SetItemsProcessed(state.iterations() * p.Scene.Width * p.Scene.Height);
	state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(p.Scene.Rgb.size()));
}

// One pass that reads every input pixel once: the yardstick of the pixel stages.
void Copy(benchmark::State& state, const TPrepared* p)
{
	std::vector<std::uint8_t> out(p->Scene.Rgb.size());
	for (auto _ : state) {
		std::memcpy(out.data(), p->Scene.Rgb.data(), out.size());
		benchmark::DoNotOptimize(out.data());
		benchmark::ClobberMemory();
	}
	SetPixels(state, *p);
}

// The host's RGB buffer into the component's colour plane.
void ColourPlane(benchmark::State& state, const TPrepared* p)
{
	for (auto _ : state)
		benchmark::DoNotOptimize(reader::ColourPlaneOf(p->View));
	SetPixels(state, *p);
}

// The host's pixels to the threshold and the bits, in one pass.
void PixelsToBits(benchmark::State& state, const TPrepared* p)
{
	TFrontImage front;
	for (auto _ : state)
		benchmark::DoNotOptimize(front.loadPixels(reader::PixelsOf(p->View)));
	SetPixels(state, *p);
}

// Colour plane to grey levels, threshold and bits.
void FrontImageLoad(benchmark::State& state, const TPrepared* p)
{
	TFrontImage front;
	for (auto _ : state)
		benchmark::DoNotOptimize(front.load(p->Colours, p->Scene.Width, p->Scene.Height));
	SetPixels(state, *p);
}

void HorizontalScan(benchmark::State& state, const TPrepared* p)
{
	for (auto _ : state) {
		TFindPattern finder;
		finder.HorizontalScan(p->Bits, p->Scene.Width, p->Scene.Height);
		benchmark::DoNotOptimize(finder.GetHorizontalLines().GetCount());
	}
	SetPixels(state, *p);
}

void VerticalScan(benchmark::State& state, const TPrepared* p)
{
	for (auto _ : state) {
		TFindPattern finder;
		finder.VerticalScan(p->Bits, p->Scene.Width, p->Scene.Height);
		benchmark::DoNotOptimize(finder.GetVerticalLines().GetCount());
	}
	SetPixels(state, *p);
}

// Both scans in the one walk that the decode makes.
void BothScans(benchmark::State& state, const TPrepared* p)
{
	TFindPattern finder;
	for (auto _ : state) {
		finder.ScanBoth(p->Bits, p->Scene.Width, p->Scene.Height);
		benchmark::DoNotOptimize(finder.GetVerticalLines().GetCount());
		state.PauseTiming();
		finder = TFindPattern();
		state.ResumeTiming();
	}
	SetPixels(state, *p);
}

// From the host's RGB buffer to the bits and the run lines of both directions, as the decode does it.
void BitsAndScans(benchmark::State& state, const TPrepared* p)
{
	TFrontImage front;
	TFindPattern finder;
	for (auto _ : state) {
		const TPlaneBoolean bits = front.loadPixels(reader::PixelsOf(p->View));
		finder.ScanBoth(bits, p->Scene.Width, p->Scene.Height);
		benchmark::DoNotOptimize(finder.GetVerticalLines().GetCount());
		state.PauseTiming();
		finder = TFindPattern();
		state.ResumeTiming();
	}
	SetPixels(state, *p);
}

// Clustering of the scans' run lines into centre dots.
void Collect(benchmark::State& state, const TPrepared* p)
{
	TCenterDots dots;
	for (auto _ : state) {
		state.PauseTiming();
		TLines h = p->Horizontal;
		TLines v = p->Vertical;
		state.ResumeTiming();
		dots.Collect(h, v);
		benchmark::DoNotOptimize(dots.GetCount());
	}
	state.counters["lines"] = p->Horizontal.GetCount() + p->Vertical.GetCount();
	state.counters["dots"] = dots.GetCount();
}

// Locating after finder detection: version, version information, corners and edges.
void Locate(benchmark::State& state, const TPrepared* p)
{
	TCoordinates locator;
	for (auto _ : state)
		benchmark::DoNotOptimize(locator.LocateFromCenters(p->Bits, p->Scene.Width, p->Scene.Height, p->Centres[0],
														   p->Centres[1], p->Centres[2]));
}

void Sample(benchmark::State& state, const TPrepared* p)
{
	TCoordinates locator;
	locator.LocateFromCenters(p->Bits, p->Scene.Width, p->Scene.Height, p->Centres[0], p->Centres[1], p->Centres[2]);
	for (auto _ : state)
		benchmark::DoNotOptimize(TImageReader::SampleModules(locator, p->Bits, p->Scene.Width, p->Scene.Height));
	state.counters["modules"] = static_cast<double>(p->MatrixSize) * p->MatrixSize;
}

// The symbol half: format information, mask, codewords, correction, text.
void DecodeMatrix(benchmark::State& state, const TPrepared* p)
{
	TDecorder decorder;
	for (auto _ : state)
		benchmark::DoNotOptimize(decorder.DecodeMatrix(p->Matrix, p->MatrixSize));
}

// The symbol half on the largest symbol with the most blocks: version 40-H,
// 81 blocks of 30 error correction codewords.
TPlaneBoolean Matrix40H()
{
	static const char* const rows[] = {
#include "Matrix40H.inc"
	};
	constexpr std::int32_t side = 177;
	TPlaneBoolean m(side, side);
	for (std::int32_t y = 0; y < side; ++y)
		for (std::int32_t x = 0; x < side; ++x) {
			const char c = rows[y][x / 4];
			const std::int32_t nibble = c <= '9' ? c - '0' : c - 'a' + 10;
			m[x][y] = ((nibble >> (3 - x % 4)) & 1) != 0;
		}
	return m;
}

void DecodeMatrix40H(benchmark::State& state)
{
	const TPlaneBoolean matrix = Matrix40H();
	TDecorder decorder;
	if (decorder.DecodeMatrix(matrix, 177).empty())
		state.SkipWithError("the version 40-H matrix did not decode");
	for (auto _ : state)
		benchmark::DoNotOptimize(decorder.DecodeMatrix(matrix, 177));
}

// The whole decode, from the host's pixel buffer to the text, in one attempt.
void WholeDecode(benchmark::State& state, const TPrepared* p)
{
	ReaderOptions options;
	options.tryHarder = false;
	for (auto _ : state)
		benchmark::DoNotOptimize(ReadQRCode(p->View, options));
	SetPixels(state, *p);
}

} // namespace

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;

	// Prepared lazily would race with registration; these take a few seconds.
	static std::vector<std::unique_ptr<TPrepared>> prepared;
	for (TScene& s : velane::bench::StandardScenes())
		prepared.push_back(Prepare(std::move(s)));
	static std::vector<std::unique_ptr<TPrepared>> clusters;
	for (const auto& [w, h, m] : std::vector<std::array<std::int32_t, 3>>{
			 {640, 480, 3}, {1920, 1080, 6}, {1920, 1080, 3}, {1920, 1080, 2}, {4032, 3024, 3}, {4032, 3024, 2}})
		clusters.push_back(Prepare(velane::bench::MakeClusterScene(w, h, m)));

	using TCase = void (*)(benchmark::State&, const TPrepared*);
	const std::vector<std::pair<const char*, TCase>> pixelCases = {{"Copy", Copy},
																   {"ColourPlane", ColourPlane},
																   {"FrontImageLoad", FrontImageLoad},
																   {"PixelsToBits", PixelsToBits},
																   {"HorizontalScan", HorizontalScan},
																   {"VerticalScan", VerticalScan},
																   {"BothScans", BothScans},
																   {"BitsAndScans", BitsAndScans},
																   {"Collect", Collect}};
	const std::vector<std::pair<const char*, TCase>> symbolCases = {
		{"Locate", Locate}, {"Sample", Sample}, {"DecodeMatrix", DecodeMatrix}, {"ReadQRCode", WholeDecode}};
	for (const auto& p : prepared) {
		for (const auto& [name, fn] : pixelCases)
			benchmark::RegisterBenchmark((std::string(name) + "/" + p->Scene.Name).c_str(), fn, p.get())
				->Unit(benchmark::kMillisecond);
		for (const auto& [name, fn] : symbolCases)
			benchmark::RegisterBenchmark((std::string(name) + "/" + p->Scene.Name).c_str(), fn, p.get())
				->Unit(benchmark::kMicrosecond);
	}
	benchmark::RegisterBenchmark("DecodeMatrix/v40-H", DecodeMatrix40H)->Unit(benchmark::kMicrosecond);
	for (const auto& p : clusters) {
		benchmark::RegisterBenchmark(("Collect/" + p->Scene.Name).c_str(), Collect, p.get())
			->Unit(benchmark::kMillisecond);
		benchmark::RegisterBenchmark(("ReadQRCode/" + p->Scene.Name).c_str(), WholeDecode, p.get())
			->Unit(benchmark::kMillisecond);
	}
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
