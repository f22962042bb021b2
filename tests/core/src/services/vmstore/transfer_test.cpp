// The SIP user of a transfer to an extension's voicemail.
#include <gtest/gtest.h>

#include "services/vmstore/vmstore.h"
#include "settings.h"

#include <cerrno>
#include <string>

namespace {

// Checks how the transfer prefix setting and an extension are joined into a SIP user, with "#"
// escaped as "%23". Each test has the settings module to itself, set up and closed around it, with
// no core running. user() stores the prefix, calls vm_transfer_user() and folds result and error
// word into one string for comparison.
class VmTransferUser : public ::testing::Test {
protected:
	void SetUp() override { ASSERT_EQ(0, settings_init()); }
	void TearDown() override { settings_close(); }

	/* The user, or "error:<word>". */
	static std::string user(const char *prefix, const char *ext,
				size_t size = 96)
	{
		const char *error = "";
		EXPECT_EQ(0, settings_set_str("voicemail.transfer_prefix", prefix, &error));
		char buf[96];
		const int err = vm_transfer_user(ext, buf, size, &error);
		if (err) {
			EXPECT_EQ(EINVAL, err);
			return std::string("error:") + error;
		}
		EXPECT_LT(strlen(buf), size);
		return buf;
	}
};

TEST_F(VmTransferUser, PrefixThenExtension)
{
	// The 33-digit extension is one longer than the longest accepted below.
	struct Case {
		const char *prefix, *ext, *want;
	} cases[] = {
		{"*86#", "204", "*86%23204"},
		{"**097#", "1001", "**097%231001"},
		{"#", "7", "%237"},
		{"*86#", "20a", "error:invalid"},
		{"*86#", "", "error:invalid"},
		{"*86#", "123456789012345678901234567890123", "error:invalid"},
		{"", "204", "error:no_prefix"},
		{"*86x", "204", "error:no_prefix"},
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.want, user(c.prefix, c.ext)) << c.prefix << " " << c.ext;
}

TEST_F(VmTransferUser, ALongResultIsCutInsideTheBuffer)
{
	// 32 hashes escape to 96 characters, already more than the 95 that fit before the terminator,
	// yet the result must still end in an extension digit.
	const std::string hashes(32, '#');
	const std::string ext(32, '5');
	const std::string out = user(hashes.c_str(), ext.c_str());
	EXPECT_LE(out.size(), 95u);
	EXPECT_EQ(0u, out.rfind("%23%23", 0));
	EXPECT_EQ('5', out.back());
	EXPECT_EQ(std::string("%23%235"), user("##", "5", 12).substr(0, 7));
}

} // namespace
