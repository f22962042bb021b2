// The places API of the local service.
#include "places.h"

namespace svc {

Places::Places()
{
	// Each key listed here has a bucket of the same name below; a key without one makes bucket()
	// answer 404.
	index_ = "{\"version\":\"v1\",\"keys\":[\"1514\",\"1416\",\"33\"],"
		 "\"countries\":{\"FR\":{\"en\":\"France\",\"fr\":\"France\"},"
		 "\"CA\":{\"en\":\"Canada\",\"fr\":\"Canada\"}}}";
	buckets_["1514"] = "{\"version\":\"v1\",\"prefixes\":{\"1514\":0},"
			   "\"places\":[[\"Montréal\",\"CA\"]]}";
	buckets_["1416"] = "{\"version\":\"v1\",\"prefixes\":{\"1416\":0},"
			   "\"places\":[[{\"en\":\"Toronto\",\"fr\":"
			   "\"Toronto\"},\"CA\"]]}";
	// The numbers under "prefixes" are positions in "places": "331" gives entry 0, Paris, while
	// the shorter "33" gives entry 1, which has a country but no name.
	buckets_["33"] = "{\"version\":\"v1\",\"prefixes\":{\"331\":0,"
			 "\"33\":1},\"places\":[[{\"en\":\"Paris\",\"fr\":"
			 "\"Paris\"},\"FR\"],[null,\"FR\"]]}";
}

void Places::install(RouteTable &routes)
{
	routes.on("GET", "/v1/places",
		  [this](const Request &r) { return index(r); });
	routes.on("GET", "/v1/places/*",
		  [this](const Request &r) { return bucket(r); });
}

void Places::set_index(const std::string &json)
{
	std::lock_guard<std::mutex> g(lock_);
	index_ = json;
}

void Places::set_bucket(const std::string &key, const std::string &json)
{
	std::lock_guard<std::mutex> g(lock_);
	buckets_[key] = json;
}

Response Places::index(const Request &)
{
	std::lock_guard<std::mutex> g(lock_);
	return RouteTable::json(200, index_);
}

Response Places::bucket(const Request &r)
{
	std::lock_guard<std::mutex> g(lock_);
	// The key is the text after the last slash, so "/v1/places/1514" looks up "1514". A key that
	// is not in the map is answered with 404, not with an empty bucket.
	auto it = buckets_.find(r.path.substr(r.path.rfind('/') + 1));
	return it == buckets_.end() ? RouteTable::error(404, "not_found")
				    : RouteTable::json(200, it->second);
}

} // namespace svc
