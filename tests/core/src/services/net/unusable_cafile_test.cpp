// A CA file that can't be used (missing, too large, no regular file, no
// certificate in it): the core starts all the same, the provisioning
// client's log line says why the file could not be loaded, and the
// service clients then trust the system's authorities alone, still
// verifying every server.
#include "service_fixture.h"
#include "svilo_ca_file.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

/* The first request waits for the trust anchors: seconds under the
 * sanitizers (service_fixture.cpp says why). */
constexpr std::chrono::seconds first_reply_max(60);

class UnusableCaFile : public ServiceFixture {
protected:
	/* The start options of a core whose CA file is ca_file, its data
	 * in a folder of that name. */
	std::string options(const std::string &ca_file, const char *data) const
	{
		return "{\"net_interface\":\"127.0.0.1\",\"sip_listen\":"
		       "\"127.0.0.1:0\",\"transports\":\"udp\",\"audio\":"
		       "{\"driver\":\"aufile\"},\"data_dir\":\"" +
		       dir.file(data) + "\",\"ca_file\":\"" + ca_file + "\"}";
	}

	/* The service's own CA, then more bytes than a CA file may hold:
	 * only this file would trust the service. */
	std::string too_large_service_ca() const
	{
		const std::string path = dir.file("too-large.pem");
		std::ofstream out(path, std::ios::binary);
		out << read_text_file(service.ca_file())
		    << std::string(SVILO_CA_FILE_MAX, '#') << "\n";
		return out.good() ? path : std::string();
	}

	/* The log line that says why the file was not loaded. */
	Json left_out(const std::string &ca_file, size_t from)
	{
		return core.wait_for([&](const Json &e) {
			return e.str("ev") == "log" &&
			       e.str("msg").rfind("prov: cannot load CA file " +
						  ca_file + " (", 0) == 0;
		}, ms(5000), from);
	}
};

TEST_F(UnusableCaFile, TheCoreStartsAndSaysWhy)
{
	const std::string sparse = dir.file("sparse.pem"), fifo = dir.file("fifo.pem"),
			  folder = dir.file("folder.pem"), link = dir.file("link.pem"),
			  none = dir.file("none.pem"), junk = dir.file("junk.pem");
	const std::string big = too_large_service_ca();
	ASSERT_FALSE(big.empty());
	ASSERT_TRUE(write_text_file(sparse, read_text_file(service.ca_file())));
	std::filesystem::resize_file(sparse, 10ull << 30);
	ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
	ASSERT_TRUE(std::filesystem::create_directory(folder));
	std::filesystem::create_symlink("/dev/zero", link);
	ASSERT_TRUE(write_text_file(junk, "not a certificate\n"));

	const struct {
		std::string path;
		const char *why;
	} cases[] = {
		{big, "File too large"},
		{sparse, "File too large"},
		{none, "No such file or directory"},
		{fifo, "Invalid argument"},
		{"/dev/zero", "Invalid argument"},
		{link, "Invalid argument"},
		{folder, "Invalid argument"},
		{"/proc/self/environ", "Bad message"},
		{junk, "Bad message"},
	};
	for (const auto &c : cases) {
		const size_t from = core.event_count();
		ASSERT_EQ(0, core.start(options(c.path, "core"))) << c.path;
		EXPECT_TRUE(wait("core.ready", from).valid()) << c.path;
		const Json line = left_out(c.path, from);
		ASSERT_TRUE(line.valid()) << c.path;
		EXPECT_EQ("warn", line.str("level")) << c.path;
		const std::string msg = line.str("msg");
		EXPECT_EQ("prov: cannot load CA file " + c.path + " (" + c.why +
			  ")", msg.substr(0, msg.find_last_not_of('\n') + 1));
		core.stop();
	}
}

/* The file that alone would have trusted the service is left out: the
 * pairing request is refused for the service's unknown issuer, never
 * sent; the same authority in a file that fits is trusted. */
TEST_F(UnusableCaFile, ServersAreVerifiedAgainstTheSystemsAuthoritiesAlone)
{
	const std::string big = too_large_service_ca();
	ASSERT_FALSE(big.empty());
	size_t from = core.event_count();
	ASSERT_EQ(0, core.start(options(big, "refused")));
	ASSERT_TRUE(left_out(big, from).valid());
	from = core.event_count();
	ASSERT_TRUE(prov_start().boolean("ok"));
	const Json err = wait_with("prov.error", "op", "pairing", from,
				   first_reply_max);
	ASSERT_TRUE(err.valid());
	EXPECT_NE(std::string::npos, err.str("message").find(
		"certificate issuer unknown")) << err.text();
	EXPECT_EQ(0u, service.routes().count("POST", "/v1/pairing"));
	core.stop();

	ASSERT_EQ(0, core.start(options(service.ca_file(), "trusted")));
	from = core.event_count();
	ASSERT_TRUE(prov_start().boolean("ok"));
	EXPECT_TRUE(wait("prov.pairing", from, first_reply_max).valid());
}

} // namespace
