// Small JSON helpers of the local service: quoting text into JSON and
// reading members of a request body (libre's decoder).
#pragma once

#include <string>
#include <vector>

namespace svc {

/* "text" with JSON escapes. */
std::string jstr(const std::string &text);

/* A string member of the JSON object in body ("" when absent). */
std::string jget(const std::string &body, const std::string &key);

/* A whole-number member of the JSON object in body (0 when absent). */
unsigned long long jnum(const std::string &body, const std::string &key);

/* The string member key of every object in the array member array. */
std::vector<std::string> jarray_members(const std::string &body,
					 const std::string &array,
					 const std::string &key);

/* The string entries of the array member array. */
std::vector<std::string> jarray_strings(const std::string &body,
					 const std::string &array);

/* A member of a form body (a=b&c=d), percent-decoded. */
std::string form_get(const std::string &body, const std::string &key);

/* base64url without padding, and SHA-256 of text in that form. */
std::string b64url(const std::string &data);
std::string s256(const std::string &text);
std::string random_token(size_t bytes);

} // namespace svc
