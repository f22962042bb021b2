// A PulseAudio server of the test's own: a child process with a null sink
// ("Test Sink", 48 kHz) and a socket in a temporary folder (or at a path
// given, where a program was told to look before the server started),
// which this process is pointed at through PULSE_SERVER. Stopped at the
// end.
#pragma once

#include "../../../../ua/modules/coreaudio/cabackend.h"
#include "test_dirs.h"
#include "test_env.h"

#include <csignal>
#include <cstring>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

class PulseServer {
public:
	/* socket: where the server listens; by default a file of its own
	 * folder. */
	explicit PulseServer(const std::string &socket = {})
	{
		const std::string sock = socket.empty() ? dir_.file("native") : socket;
		const std::string sink = "--load=module-null-sink sink_name=testsink "
			"rate=48000 sink_properties=device.description=TestSink";
		const std::string proto = "--load=module-native-protocol-unix "
			"auth-anonymous=1 socket=" + sock;
		pid_ = fork();
		if (pid_ == 0) {
			setenv("HOME", dir_.path().c_str(), 1);
			setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
			setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
			execlp("pulseaudio", "pulseaudio", "--daemonize=no",
			       "--exit-idle-time=-1", "-n", "--use-pid-file=no",
			       "--disable-shm=yes", "--log-target=stderr",
			       "--log-level=error", sink.c_str(), proto.c_str(),
			       (char *)nullptr);
			_exit(127);
		}
		prev_ = test_env_get("PULSE_SERVER");
		test_env_set("PULSE_SERVER", "unix:" + sock);

		/* Ready once it answers; a server that never does fails the
		 * test through ok(). */
		for (int i = 0; i < 100 && pid_ > 0 && !ok_; i++) {
			double rate;
			ok_ = cab_pulse.default_rate(CAB_OUTPUT, &rate) == 0;
			if (!ok_)
				std::this_thread::sleep_for(
					std::chrono::milliseconds(50));
		}

		/* A null sink that nobody plays to sleeps for 2 s at a time,
		 * and a new stream waits for it to wake: a silent stream with
		 * a short latency keeps it awake. */
		struct cab_desc desc;
		if (ok_ && !cab_desc_make(&desc, 48000, 1, SAMPFMT_S16LE,
					  CAB_FLAG_SIGNED_INT))
			ok_ = cab_pulse.open(&keeper_, CAB_OUTPUT, "testsink", &desc,
					     480, silence, nullptr) == 0;
	}
	~PulseServer()
	{
		if (keeper_)
			cab_pulse.close(keeper_);
		if (pid_ > 0) {
			kill(pid_, SIGTERM);
			waitpid(pid_, nullptr, 0);
		}
		test_env_restore("PULSE_SERVER", prev_);
	}
	PulseServer(const PulseServer &) = delete;
	PulseServer &operator=(const PulseServer &) = delete;

	bool ok() const { return ok_; }

private:
	static void silence(void *data, size_t bytes, uint64_t t, void *arg)
	{
		memset(data, 0, bytes);
	}

	TempDir dir_;
	struct cab_stream *keeper_ = nullptr;
	pid_t pid_ = -1;
	std::string prev_;
	bool ok_ = false;
};
