// Which numbers belong to the company directory (its entries' numbers and
// extensions).
#include "core_harness.h"
#include "services/prov/prov_int.h"

#include <gtest/gtest.h>

namespace {

TEST(Directory, NumbersMatchByAllDigitsOrTheLastTen)
{
	const Json doc("{\"entries\":[{\"number\":\"5145550102\"},"
		       "{\"number\":\"+1 (438) 555-0199\"},{\"number\":\"1234\"},"
		       "{\"number\":\"ext\"},{\"name\":\"no number\"},7,"
		       "{\"number\":\"+1 (514) 555-0177\",\"extension\":\"177\"}]}");
	ASSERT_TRUE(doc.valid());
	struct {
		const char *number;
		bool member;
	} cases[] = {
		{"+1 (514) 555-0102", true},   /* last ten of eleven digits */
		{"1-438-555-0199", true},      /* the same eleven digits */
		{"4385550199", true},
		{"1234", true},                /* an extension exactly */
		{"51234", false},
		{"234", false},
		{"555010", false},
		{"145550102", false},          /* nine digits: no tail rule */
		{"177", true},                 /* a colleague's extension */
		{"5145550177", true},          /* and that colleague's number */
		{"1177", false},
		{"", false},
		{"no digits", false},
		{nullptr, false},
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.member, prov_directory_match(doc.get(), c.number))
			<< (c.number ? c.number : "(null)");
	EXPECT_FALSE(prov_directory_match(nullptr, "1234"));
}

} // namespace
