// A core in this process with the local service beside it: the service
// on 127.0.0.1 over HTTPS with its own CA, the core trusting that CA and
// signing in at the service's identity routes.
#pragma once

#include "core_harness.h"
#include "fake_clock.h"
#include "service.h"
#include "test_dirs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

class ServiceFixture : public ::testing::Test {
protected:
	using ms = std::chrono::milliseconds;

	void SetUp() override { ASSERT_TRUE(service.start(dir.path())); }

	/* Starts the core with SIP on 127.0.0.1:sip_port (0: any); extra:
	 * more start options ("\"k\":v,..."). */
	void start_core(const std::string &extra = "", int sip_port = 0);
	std::string data_dir() const { return dir.path() + "/core"; }
	std::string data_file(const std::string &name) const
	{
		return data_dir() + "/" + name;
	}

	/* "prov.start" with the service's URL (or url); the reply. */
	Json prov_start(const std::string &url = "");
	/* Enrols with an activation key and waits for the first applied
	 * configuration ("prov.config"). */
	void enrol_by_key();

	Json wait(const std::string &ev, size_t from = 0, ms timeout = ms(15000))
	{
		return core.wait_event(ev, timeout, from);
	}
	/* The first event named ev from index from on whose member key has
	 * that text. */
	Json wait_with(const std::string &ev, const char *key,
		       const std::string &value, size_t from = 0,
		       ms timeout = ms(15000));

	TempDir dir;
	svc::Service service;
	FakeClock clock;
	CoreHarness core;
};
