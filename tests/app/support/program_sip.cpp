/*
 * Sets up the program's SIP line through its settings file and sends a running sipp caller a
 * single datagram. The settings have to be on disk before the program starts, and the line's state
 * is then read from its probe records.
 */
#include "program_sip.h"

#include <QSettings>
#include <QTest>
#include <QVariantMap>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

void writeManualLine(const ProgramHome &home, const KamailioUser &user, const std::string &proxy,
		     const QString &displayName)
{
	const QString name = QString::fromStdString(user.name);
	QVariantMap account{{"uri", "sip:" + name + "@127.0.0.1"},
			    {"auth_user", name},
			    {"password", QString::fromStdString(user.password)},
			    {"proxy", QString::fromStdString(proxy)},
			    {"transport", "udp"}};
	if (!displayName.isEmpty())
		account.insert("display_name", displayName);
	// Written out when prefs goes out of scope, so the file is complete once this returns.
	QSettings prefs(home.config() + "/sv-ilo.conf", QSettings::IniFormat);
	prefs.setValue("manual/account", account);
}

bool startedWithLine(ProgramHome &home, std::optional<Program> &program, const KamailioUser &user,
		     const std::string &proxy, int timeoutMs)
{
	writeManualLine(home, user, proxy, "Alice");
	home.setVariable("SVILO_AUDIO_DRIVER", "aufile");
	home.setVariable("LANG", "en_CA.UTF-8");
	// The variables above must come first, as the constructor takes the environment. A program
	// still held here is ended before the new one starts.
	program.emplace(home, QStringList{});
	return QTest::qWaitFor(
		[&] { return home.lastProbe("line-dot").value("main").toString() == "registered"; }, timeoutMs);
}

bool tellToHangUp(const Sipp &sipp, const std::string &caller, const std::string &callId)
{
	// The Call-ID ties the request to the call. The empty line at the end closes the headers, and
	// there is no body.
	const std::string text = "INFO sip:" + caller + "@127.0.0.1 SIP/2.0\r\n"
				 "Via: SIP/2.0/UDP 127.0.0.1:9;branch=z9hG4bK-hangup\r\n"
				 "From: <sip:test@127.0.0.1>;tag=test\r\n"
				 "To: <sip:" + caller + "@127.0.0.1>\r\n"
				 "Call-ID: " + callId + "\r\n"
				 "CSeq: 1 INFO\r\n"
				 "Content-Length: 0\r\n\r\n";
	const int fd = socket(AF_INET, SOCK_DGRAM, 0);
	if (fd < 0)
		return false;
	sockaddr_in to{};
	to.sin_family = AF_INET;
	to.sin_port = htons(uint16_t(sipp.port()));
	to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	const ssize_t sent = sendto(fd, text.data(), text.size(), 0,
				    reinterpret_cast<const sockaddr *>(&to), sizeof(to));
	close(fd);
	// True means only that the whole datagram was handed over; no answer is awaited.
	return sent == ssize_t(text.size());
}
