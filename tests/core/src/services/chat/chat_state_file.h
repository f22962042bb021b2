// The chat client's state file as an earlier run left it, for the tests
// that start the core on it.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

/* Writes "chat.json" at path: version 1, the user "ext:100/acme", not yet
 * synced, with the conversations and operations given (JSON arrays). */
inline void write_chat_state(const std::string &path, const std::string &conversations,
			     const std::string &ops = "[]")
{
	std::filesystem::create_directories(std::filesystem::path(path).parent_path());
	std::ofstream(path) << "{\"version\":1,\"me\":\"ext:100/acme\",\"mine\":[],"
			       "\"cursor\":0,\"synced\":false,\"conversations\":" +
				       conversations + ",\"ops\":" + ops + "}";
}
