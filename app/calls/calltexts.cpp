/*
 * Turns a call's end code or a line's registration error into a short translated text. Both
 * methods test from the specific to the general and return at the first match, so the order of the
 * tests is part of the result.
 */
#include "calltexts.h"

QString CallTexts::endReason(int code, const QString &reason)
{
	// Calls sets this reason together with code 403, so it has to be tested before the switch,
	// which would say the call is not allowed.
	if (reason == QLatin1String("line_down"))
		return tr("Your line isn't connected yet. Try again in a moment.");
	switch (code) {
	case 0:
	case 200:
		return tr("Call ended");
	case 403:
		return tr("Call not allowed");
	case 404:
	case 484:
	case 604:
		return tr("Number not found");
	case 408:
		return tr("No answer");
	case 415:
	case 488:
		return tr("Incompatible phone");
	case 480:
		return tr("Not available");
	case 486:
	case 600:
		return tr("Busy");
	case 487:
		return tr("Cancelled");
	case 503:
		return tr("Service unavailable, try again");
	case 603:
		return tr("Declined");
	case 701:
		return tr("Call lost: no audio had come in for 30 seconds.");
	default:
		break;
	}
	// Must come before the test for 400, which these codes would pass too: 502 ends here, 410
	// below.
	if (code >= 500)
		return tr("Network or server problem (%1)").arg(code);
	if (code >= 400)
		return tr("Call failed (%1)").arg(code);
	return reason.isEmpty() ? tr("Call ended") : reason;
}

QString CallTexts::registrationReason(const QString &reason)
{
	const QString r = reason.toLower();
	const auto begins = [&r](std::initializer_list<const char *> codes) {
		for (const char *code : codes)
			if (r.startsWith(QLatin1String(code)))
				return true;
		return false;
	};
	const auto holds = [&r](std::initializer_list<const char *> words) {
		for (const char *word : words)
			if (r.contains(QLatin1String(word)))
				return true;
		return false;
	};
	// Codes count only at the start of the text. "404 Not Found" must be caught by the next test,
	// before the search for "not found" further down would call the server unreachable.
	if (begins({"401", "403", "407"}))
		return tr("wrong credentials");
	if (begins({"404"}))
		return tr("unknown account");
	if (holds({"timed out"}) || begins({"408"}))
		return tr("no answer from the server");
	if (holds({"refused", "unreachable", "reset", "not found"}) || begins({"503"}))
		return tr("server unreachable");
	if (!reason.isEmpty())
		return tr("error: %1").arg(reason);
	return tr("unknown error");
}
