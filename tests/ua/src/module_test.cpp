// The module loader and the table of built-in modules.
#include <gtest/gtest.h>

#include "conf.h"
#include "log_capture.h"
#include "module.h"

#include <cerrno>
#include <string>
#include <vector>

namespace {

// Feeds configuration text to the engine and checks which modules end up in libre's list and what
// was logged. Most tests go through load(), which parses the text and hands the resulting
// configuration to module_init; loaded() then reads back the names. Modules stay loaded until
// mod_close, so tests that load several texts call it between rounds, and TearDown does it before
// the configuration goes.
class ModuleTest : public ::testing::Test {
protected:
	void TearDown() override
	{
		mod_close();
		conf_close();
	}

	/* As the engine loads them: from its configuration, which the
	 * modules read their settings from. */
	int load(const std::string &text)
	{
		EXPECT_EQ(0, conf_configure_buf((const uint8_t *)text.data(),
						text.size()));
		return module_init(conf_cur());
	}

	/* The names in libre's module list, oldest first. */
	static std::vector<std::string> loaded()
	{
		std::vector<std::string> names;
		struct le *le;
		// The names come from the modules' export records, not from the configuration text, so
		// "module G711.SO" shows up as "g711".
		LIST_FOREACH(mod_list(), le)
			names.emplace_back(
				mod_export((struct mod *)le->data)->name);
		return names;
	}

	using names = std::vector<std::string>;

	LogCapture log;
};

TEST_F(ModuleTest, TableListsTheBuiltInModulesInOrder)
{
	const struct {
		const char *name, *type;
	} rows[] = {
		{"opus", "audio codec"}, {"g711", "audio codec"},
		{"auconv", "filter"},    {"auresamp", "filter"},
		{"aufile", "ausrc"},     {"stun", "mnat"},
		{"turn", "mnat"},        {"ice", "mnat"},
		{"srtp", "menc"},        {"dtls_srtp", "menc"},
		{"mixminus", "filter"},  {"ausine", "ausrc"},
		{"mwi", "application"},  {"coreaudio", "audio"},
		{"audiounit", "audio"},
	};
	size_t i = 0;
	for (const auto &r : rows) {
		ASSERT_NE(nullptr, mod_table[i]) << r.name;
		EXPECT_STREQ(r.name, mod_table[i]->name);
		EXPECT_STREQ(r.type, mod_table[i]->type);
		EXPECT_NE(nullptr, mod_table[i]->init);
		EXPECT_NE(nullptr, mod_table[i]->close);
		++i;
	}
	// The null entry proves that the table has no further modules, and it is what ends loops over
	// the table such as the one in the next test.
	EXPECT_EQ(nullptr, mod_table[i]);
}

TEST_F(ModuleTest, EveryBuiltInModuleLoadsAndCloses)
{
	std::string text;
	names all;
	for (size_t i = 0; mod_table[i]; i++) {
		text += std::string("module ") + mod_table[i]->name + ".so\n";
		all.emplace_back(mod_table[i]->name);
	}
	/* Modules read the engine's configuration when they start. */
	ASSERT_EQ(0, conf_configure_buf((const uint8_t *)text.data(),
					text.size()));
	ASSERT_EQ(0, load(text));
	EXPECT_EQ(all, loaded());
	/* Modules log what they register, but nothing goes wrong. */
	for (const LogCapture::Line &l : log.lines())
		EXPECT_LT(l.level, (uint32_t)LEVEL_WARN) << l.text;

	// TearDown repeats both calls, so closing twice has to be harmless.
	mod_close();
	conf_close();
	EXPECT_TRUE(loaded().empty());
}

TEST_F(ModuleTest, ModuleLines)
{
	// Path, extension and case do not count: "/lib/svua/srtp.so" loads "srtp". A duplicate, an
	// unknown module or a wrong type is logged, but module_init still returns 0 and later lines
	// are handled. In the last row mwi comes first in the text yet loads after opus, because
	// module_app lines are taken after the module lines.
	const struct {
		const char *text;
		names mods;
		const char *line; /* a log line that must come */
		uint32_t level;
	} cases[] = {
		{"module opus.so\nmodule opus.so\n", {"opus"},
		 "static module already loaded: opus.so\n", LEVEL_INFO},
		{"module opus\nmodule OPUS.so\n", {"opus"},
		 "static module already loaded: OPUS.so\n", LEVEL_INFO},
		{"module opus\nmodule opus\n", {"opus"},
		 "static module already loaded: opus\n", LEVEL_INFO},
		{"module G711.SO\n", {"g711"}, nullptr, 0},
		{"module /lib/svua/srtp.so\n", {"srtp"}, nullptr, 0},
		{"module_path /nowhere\nmodule nosuch.so\nmodule g711.so\n",
		 {"g711"}, "module nosuch.so: ", LEVEL_WARN},
		{"module_app g711.so\n", {"g711"},
		 "module_app g711.so should be type application (audio codec)\n",
		 LEVEL_WARN},
		{"module_app mwi.so\nmodule opus.so\n", {"opus", "mwi"},
		 "module: loading app mwi.so\n", LEVEL_DEBUG},
	};
	for (const auto &c : cases) {
		log.clear();
		EXPECT_EQ(0, load(c.text)) << c.text;
		EXPECT_EQ(c.mods, loaded()) << c.text;
		// Warnings are compared by their start, as the row for nosuch.so gives only the beginning
		// of its line.
		if (c.line && c.level == LEVEL_WARN) {
			EXPECT_TRUE(log.has_prefix(c.line)) << c.text;
		}
		else if (c.line) {
			EXPECT_TRUE(log.has(c.line, c.level)) << c.text;
		}
		mod_close();
	}
}

TEST_F(ModuleTest, LoadingByName)
{
	const struct pl here = PL(".");
	struct pl name;
	struct mod *m = nullptr;

	pl_set_str(&name, "ice.so");
	ASSERT_EQ(0, module_load(&m, &here, &name));
	EXPECT_STREQ("ice", mod_export(m)->name);
	// A direct second load reports EALREADY, whereas module_init passes over the same duplicate
	// and returns 0. The module pointer is optional.
	EXPECT_EQ(EALREADY, module_load(nullptr, &here, &name));

	const std::string longname(256, 'x');
	pl_set_str(&name, longname.c_str());
	EXPECT_EQ(ENAMETOOLONG, module_load(nullptr, &here, &name));
	EXPECT_TRUE(log.has_prefix("module " + longname + ": "));

	// Loaded as "ice.so", the module is unloaded by its bare name; a second unload finds nothing.
	pl_set_str(&name, "ice");
	EXPECT_EQ(0, module_unload(&name));
	EXPECT_EQ(ENOENT, module_unload(&name));
	EXPECT_TRUE(loaded().empty());

	EXPECT_EQ(EINVAL, module_init(nullptr));
}

TEST_F(ModuleTest, AppUnloadClosesApplicationModulesOnly)
{
	// The module's own type decides, not the keyword that loaded it: mwi goes in both texts, even
	// when loaded by a plain module line, and g711 stays although module_app loaded it. It is last
	// in the list since module_app lines come after the others.
	for (const char *text : {"module opus.so\nmodule mwi.so\n"
				 "module_app g711.so\nmodule srtp.so\n",
				 "module opus.so\nmodule_app mwi.so\n"
				 "module_app g711.so\nmodule srtp.so\n"}) {
		ASSERT_EQ(0, load(text));
		// Drops the lines from loading, so the message checked below can only come from the
		// unload.
		log.clear();
		module_app_unload();
		EXPECT_EQ((names{"opus", "srtp", "g711"}), loaded()) << text;
		EXPECT_TRUE(log.has("module: unloading app mwi\n",
				    LEVEL_DEBUG));
		mod_close();
	}
}

} // namespace
