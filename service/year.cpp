// A year of the signed-in user's data.
#include "year.h"

#include "json_text.h"

#include <string>

namespace svc {

namespace {

// Generates texts, contacts and calls from counters alone, so the same now and sizes give the same
// data. seed_year() runs the three seeders, then sets the sequence members of the configuration.
// contactNumber() serves all three, which is what ties a contact to its conversations and calls.
// The numbers of conversations and calls must not be zero, as the year is divided by them, and
// calls to contacts need at least one contact.
constexpr int64_t yearSeconds = 365LL * 86400;

const char *const firstNames[] = {
	"Amélie", "Benoît", "Chloé", "David", "Émile", "Fatima", "Gabriel",
	"Hélène", "Isaac", "Jade", "Karim", "Léa", "Mathis", "Nadia", "Olivier",
	"Priya", "Quentin", "Rosalie", "Samuel", "Thi", "Ulysse", "Valérie",
	"William", "Xavier", "Yasmine", "Zoé", "Ahmed", "Béatrice", "Carlos",
	"Diane", "Étienne", "Florence", "Guillaume", "Inès", "Jonathan",
	"Kim", "Louis", "Marie-Ève", "Noah", "Sophie"};
const char *const lastNames[] = {
	"Tremblay", "Gagnon", "Roy", "Côté", "Bouchard", "Gauthier", "Morin",
	"Lavoie", "Fortin", "Gagné", "Ouellet", "Pelletier", "Bélanger",
	"Lévesque", "Bergeron", "Leblanc", "Paquette", "Girard", "Simard",
	"Boucher", "Caron", "Beaulieu", "Cloutier", "Dubé", "Poirier",
	"Fournier", "Lapointe", "Leclerc", "Lefebvre", "Nguyen", "Martin",
	"Singh", "Haddad", "Chen", "Russo", "Da Silva", "Kowalski", "O'Brien",
	"Mercier", "Dupuis"};
const char *const customerTexts[] = {
	"Hi, is the shop open on Sunday?",
	"Can I move my appointment to Thursday afternoon?",
	"Bonjour, est-ce que ma commande est prête ?",
	"Do you deliver to Laval?",
	"I left a message this morning, can someone call me back?",
	"What time do you close tonight?",
	"Is the part in stock? Reference 4471-B",
	"Merci pour l'appel, je passe demain vers 10 h.",
	"The invoice has the wrong address, can you fix it?",
	"Running 15 minutes late, sorry!",
	"Can you send me the quote by email?",
	"Is there parking near the office?"};
// Entry i answers entry i of customerTexts: seedTexts() picks both with the same index, so the two
// tables must keep the same order and length.
const char *const answers[] = {
	"Yes, we're open from 10 to 4 on Sundays.",
	"Done: Thursday at 2:30 pm. See you then!",
	"Oui, elle est prête. Vous pouvez passer quand vous voulez.",
	"We do, delivery is free over $75.",
	"Sure, someone will call you within the hour.",
	"We close at 6 tonight.",
	"We have two left; shall I put one aside for you?",
	"Parfait, à demain !",
	"Sorry about that, a corrected invoice is on its way.",
	"No problem, we'll wait for you.",
	"Sent, let us know if you have questions.",
	"Yes, behind the building, entrance on the side street."};

// N comes from the array itself, so a growing index wraps at the table's real length.
template <typename T, size_t N>
const char *pick(T (&table)[N], size_t i)
{
	return table[i % N];
}

/* The 7-digit tail of a made-up number, zero-padded. */
std::string digits7(size_t n)
{
	// The remainder has at most 7 digits, so the padding length below cannot go under zero: 42
	// becomes 0000042.
	std::string s = std::to_string(n % 10000000);
	return std::string(7 - s.size(), '0') + s;
}

std::string contactNumber(size_t k)
{
	return "+1514" + digits7(3000000 + k);
}

/* A conversation's number as the service writes it: a quarter are the
 * contacts' numbers, the others numbers no contact has. */
std::string conversationNumber(size_t i, size_t contacts)
{
	// substr(2) drops the "+1". With 5,000 contacts, i = 8 is contact 2, "+1 514 300 0002", and i
	// = 9 is "+1 438 100 0009".
	const std::string d = i % 4 == 0 && i / 4 < contacts
		? contactNumber(i / 4).substr(2) : "438" + digits7(1000000 + i);
	return "+1 " + d.substr(0, 3) + " " + d.substr(3, 3) + " " + d.substr(6);
}

// These must stay the dids of mailboxList(), as the texts are filed under them.
const char *const mailboxDids[] = {"+15550102000", "+15550102001", "+15550102002"};

std::string mailboxList()
{
	return "[{\"did\":\"+15550102000\",\"label\":\"Front desk\","
	       "\"tenant_name\":\"Acme\",\"perms\":[\"read\",\"send\"]},"
	       "{\"did\":\"+15550102001\",\"label\":\"Sales\","
	       "\"tenant_name\":\"Acme\",\"perms\":[\"read\",\"send\"]},"
	       "{\"did\":\"+15550102002\",\"label\":\"Support\","
	       "\"tenant_name\":\"Acme\",\"perms\":[\"read\",\"send\"]}]";
}

std::string message(const std::string &id, const std::string &remote,
		    bool incoming, const char *body, int64_t at)
{
	return "{\"msg_id\":" + jstr(id) + ",\"remote\":" + jstr(remote) +
	       ",\"direction\":\"" + (incoming ? "in" : "out") + "\",\"body\":" +
	       jstr(body) + ",\"status\":\"delivered\",\"created\":" +
	       std::to_string(static_cast<long long>(at)) + "}";
}

/* Oldest first, as the service's store keeps them; the newest few
 * conversations end on an unread text. */
void seedTexts(Sms &sms, int64_t now, const YearSize &size)
{
	sms.set_mailboxes(mailboxList());
	// 31536000 / 20000 gives 1576 seconds, about 26 minutes between conversations.
	const int64_t step = yearSeconds / static_cast<int64_t>(size.conversations);
	// The test comes before the decrement, so the body sees conversations - 1 down to 0 without
	// the unsigned counter wrapping there. The highest n is the oldest.
	for (size_t n = size.conversations; n-- > 0;) {
		const std::string did = pick(mailboxDids, n);
		const std::string remote = conversationNumber(n, size.contacts);
		const int64_t last = now - 60 - static_cast<int64_t>(n) * step;
		const std::string id = "y" + std::to_string(n);
		sms.add_message(did, message(id + "a", remote, true,
					     pick(customerTexts, n), last - 300));
		// The 40 newest get a second customer text, five entries further on so that it differs
		// from the first; the others get the matching answer and are marked read.
		const bool unread = n < 40;
		sms.add_message(did, message(id + "b", remote, unread,
					     unread ? pick(customerTexts, n + 5)
						    : pick(answers, n), last));
		if (!unread)
			sms.mark_read(did, remote);
	}
}

void seedContacts(Contacts &contacts, const YearSize &size)
{
	for (size_t k = 0; k < size.contacts; k++) {
		const std::string id = "y" + std::to_string(k), phone = "p_" + id;
		// Both name tables have 40 entries, so k / 40 moves the last name on by one in each round:
		// contact 0 is Amélie Tremblay and contact 40 Amélie Gagnon. A pair comes back only after
		// 1,600 contacts. primary_phone must repeat the id of the entry in phones.
		contacts.add("{\"id\":" + jstr(id) + ",\"book\":\"personal\","
			     "\"first_name\":" + jstr(pick(firstNames, k)) +
			     ",\"last_name\":" + jstr(pick(lastNames, k / 40 + k)) +
			     ",\"phones\":[{\"id\":" + jstr(phone) +
			     ",\"type\":\"" + (k % 3 ? "mobile" : "work") +
			     "\",\"number\":" + jstr(contactNumber(k)) +
			     "}],\"primary_phone\":" + jstr(phone) + "}");
	}
}

void seedCalls(Calls &calls, int64_t now, const YearSize &size)
{
	const int64_t step = yearSeconds / static_cast<int64_t>(size.calls);
	for (size_t j = 0; j < size.calls; j++) {
		// Calls carry milliseconds, the texts seconds. 3,000 calls lie 10512 seconds apart, the
		// newest two minutes before now.
		const int64_t at = (now - 120 - static_cast<int64_t>(j) * step) * 1000;
		// Missed goes first, so a missed call is never outgoing: j = 3 is outgoing, j = 15 missed
		// and incoming.
		const bool missed = j % 5 == 0, out = !missed && j % 3 == 0;
		// Odd calls go to contacts, seven apart to spread them (j = 3 is contact 21); even ones
		// get numbers outside the contacts' 514 range.
		const std::string number = j % 2 ? contactNumber(j * 7 % size.contacts)
						 : "+1438" + digits7(1000000 + j * 3);
		const std::string id = "y" + std::to_string(j);
		calls.add("{\"id\":" + jstr(id) + ",\"dir\":\"" + (out ? "out" : "in") +
			  "\",\"number\":" + jstr(number) + ",\"name\":\"\",\"at\":" +
			  std::to_string(static_cast<long long>(at)) + ",\"talk_s\":" +
			  std::to_string(missed ? 0 : 20 + j % 400) + ",\"outcome\":\"" +
			  (missed ? "missed" : "answered") + "\",\"sip_call_ids\":[" +
			  jstr(id + "@127.0.0.1") + "],\"clips\":[]}", at);
	}
}

} // namespace

void seed_year(Service &service, int64_t now, const YearSize &size)
{
	seedTexts(service.sms(), now, size);
	seedContacts(service.contacts(), size);
	seedCalls(service.calls(), now, size);
	/* The data clients follow these members of the configuration. */
	service.provisioning().set_member("contacts_seq", std::to_string(size.contacts));
	service.provisioning().set_member("calls_seq", std::to_string(size.calls));
}

} // namespace svc
