// scripts/setup.sh on a machine where some of its Debian packages are
// missing or unknown, with stand-ins for dpkg-query, apt-get and sudo in
// front of the real ones and libopus already built: it asks dpkg about all
// of its packages in one query (a query per package took seconds before
// every run on a busy machine) and installs exactly the missing ones, or
// nothing when none is.
#include "test_dirs.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <sys/stat.h>

namespace {

struct Machine {
	const char *what;
	/* The packages dpkg reports not installed, and those it doesn't
	 * know; every other one is installed. */
	std::string notInstalled, unknown;
	/* What apt-get is asked to install; empty: it is not run. */
	std::string installed;
};

void PrintTo(const Machine &m, std::ostream *os)
{
	*os << m.what;
}

const Machine machines[] = {
	{"everything present", "", "", ""},
	{"two packages missing", "cmake sox", "", "cmake sox"},
	{"one package unknown to dpkg", "", "xdotool", "xdotool"},
};

class SetupScript : public ::testing::TestWithParam<Machine> {};

bool writeTool(const TempDir &dir, const std::string &name, const std::string &body)
{
	return write_text_file(dir.file(name), "#!/bin/sh\n" + body) &&
	       chmod(dir.file(name).c_str(), 0755) == 0;
}

int lines(const std::string &text)
{
	int n = 0;
	std::istringstream in(text);
	for (std::string line; std::getline(in, line);)
		n += !line.empty();
	return n;
}

TEST_P(SetupScript, AsksDpkgOnceAndInstallsWhatIsMissing)
{
	const Machine &m = GetParam();
	TempDir tools, deps;
	const std::string log = tools.file("calls");
	/* dpkg-query: each package named, installed unless listed. */
	ASSERT_TRUE(writeTool(tools, "dpkg-query",
			      "echo dpkg-query >> '" + log + "'\n"
			      "for p in \"$@\"; do\n"
			      "  case \"$p\" in -*) continue;; esac\n"
			      "  case ' " + m.unknown + " ' in *\" $p \"*) echo \"no packages found matching $p\" >&2; continue;; esac\n"
			      "  case ' " + m.notInstalled + " ' in *\" $p \"*) printf '%s\\tunknown ok not-installed\\n' \"$p\"; continue;; esac\n"
			      "  printf '%s\\tinstall ok installed\\n' \"$p\"\n"
			      "done\n"));
	ASSERT_TRUE(writeTool(tools, "apt-get", "echo \"apt-get $*\" >> '" + log + "'\n"));
	ASSERT_TRUE(writeTool(tools, "sudo", "exec \"$@\"\n"));
	/* libopus as a former run built it. */
	const std::string opus = deps.file("opus-1.5.2");
	ASSERT_EQ(0, run_quietly("mkdir -p '" + opus + "/include/opus'"));
	ASSERT_TRUE(write_text_file(opus + "/.built", ""));
	ASSERT_TRUE(write_text_file(opus + "/include/opus/opus_defines.h", "#define OPUS_GET_DRED_DURATION 1\n"));

	const std::string cmd = "PATH=" + tools.path() + ":$PATH SVILO_DEPS_DIR=" + deps.path() +
				" " SVILO_TEST_SOURCE_DIR "/../scripts/setup.sh > " + tools.file("out") + " 2>&1";
	ASSERT_EQ(0, std::system(cmd.c_str())) << read_text_file(tools.file("out"));
	const std::string calls = read_text_file(log);
	std::istringstream in(calls);
	int queries = 0;
	std::string install;
	for (std::string line; std::getline(in, line);) {
		queries += line == "dpkg-query";
		const std::string verb = "apt-get install -y -q --no-install-recommends ";
		if (line.rfind(verb, 0) == 0)
			install = line.substr(verb.size());
	}
	EXPECT_EQ(1, queries) << calls;
	EXPECT_EQ(m.installed, install) << calls;
	/* apt-get runs only to install: its list updated, then the install. */
	EXPECT_EQ(m.installed.empty() ? 1 : 3, lines(calls)) << calls;
}

INSTANTIATE_TEST_SUITE_P(Machines, SetupScript, ::testing::ValuesIn(machines),
			 [](const ::testing::TestParamInfo<Machine> &row) {
				 std::string name = row.param.what;
				 for (char &c : name)
					 if (!isalnum((unsigned char)c))
						 c = '_';
				 return name;
			 });

} // namespace
