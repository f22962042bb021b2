// The local service's HTTPS transport when a client goes away in the middle
// of a reply: the write that follows fails instead of ending the process
// (SIGPIPE), and the service answers the next client.
#include "service.h"
#include "test_dirs.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

constexpr size_t packageBytes = 8u << 20;
constexpr size_t heldAfter = 256u << 10;

/* A TLS client on 127.0.0.1 that doesn't check the certificate: this is
 * about the transport, not the trust. */
class Client {
public:
	explicit Client(int port)
	{
		ctx_ = SSL_CTX_new(TLS_client_method());
		fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		sockaddr_in to{};
		to.sin_family = AF_INET;
		to.sin_port = htons(uint16_t(port));
		to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		if (!ctx_ || fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr *>(&to), sizeof(to)))
			return;
		ssl_ = SSL_new(ctx_);
		SSL_set_fd(ssl_, fd_);
		ok_ = SSL_connect(ssl_) == 1;
	}
	~Client()
	{
		drop();
		SSL_CTX_free(ctx_);
	}
	Client(const Client &) = delete;
	Client &operator=(const Client &) = delete;

	bool ok() const { return ok_; }
	bool get(const std::string &path)
	{
		const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
		return SSL_write(ssl_, request.data(), int(request.size())) == int(request.size());
	}
	/* Reads until what came is enough, or the connection ends. */
	std::string read(const std::function<bool(const std::string &)> &enough)
	{
		std::string got;
		char buf[16384];
		while (!enough(got)) {
			const int n = SSL_read(ssl_, buf, sizeof(buf));
			if (n <= 0)
				break;
			got.append(buf, size_t(n));
		}
		return got;
	}
	/* Goes away at once, without the TLS goodbye, with bytes of the reply
	 * still unread: the peer's next write meets a reset connection. */
	void drop()
	{
		SSL_free(ssl_);
		ssl_ = nullptr;
		if (fd_ >= 0)
			close(fd_);
		fd_ = -1;
	}

private:
	SSL_CTX *ctx_ = nullptr;
	SSL *ssl_ = nullptr;
	int fd_ = -1;
	bool ok_ = false;
};

} // namespace

TEST(LocalServiceHttps, AClientGoneMidReplyLeavesTheServiceRunning)
{
	TempDir dir;
	ASSERT_EQ(mkdir(dir.file("releases").c_str(), 0700), 0);
	ASSERT_EQ(mkdir(dir.file("releases/svilo-linux").c_str(), 0700), 0);
	ASSERT_TRUE(write_text_file(dir.file("releases/svilo-linux/big.AppImage"),
				    std::string(packageBytes, 'p')));
	ASSERT_TRUE(write_text_file(dir.file("releases/svilo-linux/RELEASE"), "0.1.95\tx\n"));
	svc::Service service;
	ASSERT_TRUE(service.start(dir.path()));
	service.releases().set_dir(dir.file("releases"));
	/* The reply stops part-way until the client has gone. */
	service.releases().hold_after("big.AppImage", heldAfter);

	{
		Client leaving(service.port());
		ASSERT_TRUE(leaving.ok());
		ASSERT_TRUE(leaving.get("/updates/svilo-linux/big.AppImage"));
		const std::string part = leaving.read(
			[](const std::string &got) { return got.size() >= heldAfter / 4; });
		ASSERT_GE(part.size(), heldAfter / 4);
		leaving.drop();
	}
	service.releases().go_on();

	Client next(service.port());
	ASSERT_TRUE(next.ok());
	ASSERT_TRUE(next.get("/updates/svilo-linux/RELEASE"));
	const std::string reply = next.read(
		[](const std::string &got) { return got.find("0.1.95\tx\n") != std::string::npos; });
	EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
	EXPECT_NE(reply.find("0.1.95\tx\n"), std::string::npos) << reply;
	/* Stopping waits for the first reply's thread: its writes to the
	 * reset connection are over, and the process is still here. */
	service.stop();
	EXPECT_EQ(service.routes().requests("GET", "/updates/svilo-linux/big.AppImage").size(), 1u);
}
