// Recordings and reports: the call recorder's CPU per second of call and
// bytes per minute, the encoding of a 15 s memo clip, and a support report
// built from 50 MB of logs.
//
// Recorder: one minute of a call fed through its tap hooks as the audio
// path would (48 kHz mono played and captured twice, 50 RTP packets each
// way per second), then the recorder is closed so that the writer has
// encoded, encrypted and written everything; the process's CPU time over
// the whole run, divided by the call's seconds.
#include "../bench_smoke.h"
#include "audio.h"
#include "corefeatures.h"
#include "diag/callrec.h"
#include "diag/memo_ogg.h"
#include "diag/report.h"

#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <chrono>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string temp_dir(void)
{
	// mkdtemp writes the chosen name over the X's, so the template has to be a writable array. On
	// failure the result is an empty string.
	char tmpl[] = "/tmp/svilo-bench-XXXXXX";
	return mkdtemp(tmpl) ? tmpl : "";
}

void remove_tree(const std::string &dir)
{
	(void)system(("rm -rf " + dir).c_str());
}

// The process clock adds up the CPU time of all threads, so work done off the calling thread
// counts and time spent asleep does not.
double cpu_seconds(void)
{
	struct timespec ts;
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
	return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

// Makes a new X25519 key on each call and keeps only its public half, so nothing here can decrypt
// what is encrypted to it. The 32 raw bytes become 44 base64 characters, which with the closing
// NUL fit the 64-byte buffer.
std::string public_key_b64(void)
{
	EVP_PKEY *k = EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519");
	uint8_t raw[32];
	size_t n = sizeof(raw);
	EVP_PKEY_get_raw_public_key(k, raw, &n);
	EVP_PKEY_free(k);
	unsigned char b64[64];
	const int len = EVP_EncodeBlock(b64, raw, (int)n);
	return std::string((const char *)b64, (size_t)len);
}

std::vector<int16_t> tone(uint32_t srate, size_t n)
{
	std::vector<int16_t> v(n);
	for (size_t i = 0; i < n; i++)
		v[i] = (int16_t)(6000 * std::sin(2 * M_PI * 440 * (double)i /
						 srate));
	return v;
}

// Adds up the regular files directly in dir: subfolders are not entered, and a folder that can't
// be opened counts as 0.
uint64_t folder_bytes(const std::string &dir)
{
	uint64_t total = 0;
	if (DIR *d = opendir(dir.c_str())) {
		while (const struct dirent *de = readdir(d)) {
			struct stat st;
			if (!stat((dir + "/" + de->d_name).c_str(), &st) &&
			    S_ISREG(st.st_mode))
				total += (uint64_t)st.st_size;
		}
		closedir(d);
	}
	return total;
}

void BM_RecorderCallMinute(benchmark::State &state)
{
	const int seconds = 60;
	// 960 samples at 48 kHz last 20 ms, so 50 passes of the loop below make one second of call and
	// 3000 make the minute.
	const auto pcm = tone(48000, 960);
	const uint8_t payload[80] = {};
	const std::string key = public_key_b64();
	double cpu = 0;
	uint64_t bytes = 0;
	for (auto _ : state) {
		const std::string dir = temp_dir();
		const double c0 = cpu_seconds();
		callrec_start(dir.c_str(), key.c_str());
		void *st = nullptr;
		callrec_tap()->alloc(&st, nullptr, nullptr);
		struct rtp_header hdr = {};
		for (int i = 0; i < seconds * 50; i++) {
			struct auframe af;
			auframe_init(&af, SAMPFMT_S16LE,
				     const_cast<int16_t *>(pcm.data()),
				     pcm.size(), 48000, 1);
			callrec_tap()->play_frame(st, &af);
			callrec_tap()->capture_frame(st, &af, false);
			callrec_tap()->capture_frame(st, &af, true);
			hdr.seq = (uint16_t)i;
			// The timestamp moves on by the 960 samples of a frame: packet 2 carries 1920, and the
			// last, 2999, carries 2879040.
			hdr.ts = (uint32_t)i * 960;
			callrec_tap()->rtp_recv(st, &hdr, payload,
						sizeof(payload));
			callrec_tap()->rtp_send(st, 111, hdr.ts, false,
						payload, sizeof(payload));
			// A pause after passes 49, 99 and so on, 60 in a run, gives other threads time to work
			// between seconds of audio. It adds about 3 s to the wall time of a run, but hardly
			// any CPU time.
			if (i % 50 == 49)
				std::this_thread::sleep_for(
					std::chrono::milliseconds(50));
		}
		// The tap's state is released before the recorder closes. CPU time and file sizes are read
		// only after the close, and the folder is removed last because the sizes come from it.
		mem_deref(st);
		callrec_close();
		cpu += cpu_seconds() - c0;
		bytes += folder_bytes(dir + "/callrec");
		remove_tree(dir);
	}
	const double runs = (double)state.iterations();
	// cpu is the sum over the runs, so three runs are divided by 180 call seconds. The bytes need
	// only the number of runs, since each run is one minute.
	state.counters["cpu_ms_per_call_s"] = cpu * 1000 / (runs * seconds);
	state.counters["bytes_per_min"] = (double)bytes / runs;
}
BENCHMARK(BM_RecorderCallMinute)->Unit(benchmark::kMillisecond)->Iterations(bench_iterations(3));

void BM_MemoEncode15s(benchmark::State &state)
{
	// 15 s at 16 kHz. The stereo buffer holds twice as many samples, left and right interleaved,
	// while the writer is given the count of frames.
	const size_t frames = 240000;
	const auto mono = tone(16000, frames);
	std::vector<int16_t> stereo(frames * 2);
	for (size_t i = 0; i < frames; i++)
		stereo[2 * i] = stereo[2 * i + 1] = mono[i];
	const std::string dir = temp_dir();
	const std::string path = dir + "/clip.opus";
	for (auto _ : state)
		memo_ogg_write(path.c_str(), stereo.data(), frames);
	// Each pass writes to the same path, so the size is taken once, after the loop.
	struct stat st;
	if (!stat(path.c_str(), &st))
		state.counters["clip_bytes"] = (double)st.st_size;
	remove_tree(dir);
}
BENCHMARK(BM_MemoEncode15s)->Unit(benchmark::kMillisecond);

void BM_Report50MB(benchmark::State &state)
{
	const std::string dir = temp_dir();
	std::string chunk;
	for (int i = 0; chunk.size() < (1u << 20); i++)
		chunk += i % 20 ? "12:00:00.000 info ua: call 42 rtp stats ok\n"
				: "Authorization: Digest username=\"a\", "
				  "response=\"0123456789abcdef\"\n";
	std::vector<std::string> files;
	for (int f = 0; f < 5; f++) {
		files.push_back(dir + "/core" + std::to_string(f) + ".log");
		FILE *fp = fopen(files.back().c_str(), "wb");
		for (int i = 0; i < 10; i++)
			fwrite(chunk.data(), 1, chunk.size(), fp);
		fclose(fp);
	}
	for (auto _ : state) {
		std::vector<report_entry> entries;
		for (const std::string &p : files) {
			report_entry e;
			// Zero means the entry was made; a file that gives anything else is left out of both
			// archives. Entries are made anew in each pass, so the time covers preparing them as
			// well as writing the zip and the gz.
			if (!report_file_entry(p.c_str(), &e))
				entries.push_back(std::move(e));
		}
		report_write_zip((dir + "/r.zip").c_str(), entries);
		report_write_gz((dir + "/r.gz").c_str(), entries);
	}
	remove_tree(dir);
}
BENCHMARK(BM_Report50MB)->Unit(benchmark::kMillisecond)->Iterations(bench_iterations(3));

} // namespace

BENCHMARK_MAIN();
