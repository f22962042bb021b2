// The forms of a phone number that the people area compares, shows and
// reads out of typed or pasted text. Pure functions, cheap enough for the
// screens' bindings.
#pragma once

#include <QString>

namespace numberforms {

/* A decimal digit of any script (Unicode's Nd), the ASCII ones included. */
bool isDecimalDigit(char32_t c);

/* The text's decimal digits, "*" and "#", in order, each unchanged. */
QString dialChars(const QString &text);

/* The key under which numbers are compared: the number's decimal digits
 * (of any script, unchanged), "*" and "#", in order, at most the last ten.
 * The same number written with blanks, dashes or a leading +1 gives the
 * same key; a text without such characters gives the empty key. */
QString numberKey(const QString &number);

/* Only ASCII digits, "+", "*", "#", "(", ")", blank, "." and "-": a text
 * that stands for a number rather than a name. The empty text is one. */
bool isNumberText(const QString &text);

/* The digits of a number on the North American plan with its country
 * code: "1" put in front of exactly ten digits, other counts as given. The
 * core keys its spam lists and text-message peers so. */
QString withCountryCode(const QString &digits);

/* The key of the spam lists: the decimal digits in order, with "1" put in
 * front of exactly ten of them. */
QString spamKey(const QString &number);

/* "(555) 010-0100" for a ten-digit number (or eleven beginning with 1),
 * written with any punctuation; anything else as given. */
QString prettyNumber(const QString &number);

/* A number that asks the phone system for a feature ("**102#200",
 * "*67"): it holds a star or a hash. No one's number to keep or call
 * again. */
bool isFeatureCode(const QString &number);

/* A typed number reduced to its leading "+" and its digits; a text that
 * is no number (a name, an address) comes back trimmed. */
QString normalizeNumber(const QString &text);

/* The number found in a pasted text: the first run of at least seven
 * digits, else the first of at least two, as "+" and digits, "*" and "#"
 * (at most 32); empty when there is none. */
QString pastedNumber(const QString &text);

/* What a call goes to. A number, as written anywhere (blanks, no-break
 * ones too, brackets, dashes, dots, slashes), becomes its digits (in ASCII),
 * "*" and "#" behind its leading "+"; an extension written after it ("ext.
 * 23", "x23", "poste 23") is left out, as the pasted forms leave it out. A
 * tel: or callto: address is such a number. Anything else (a SIP address, a
 * name) comes back without its blanks. Empty when nothing is left. */
QString dialableNumber(const QString &text);

/* The extension written after a number ("ext. 23", "x23", "poste 23", a
 * tel: address's ";ext=23"), which dialableNumber leaves out: its digits
 * in ASCII; empty when there is none. */
QString extensionOf(const QString &text);

/* The user part of a sip: or sips: address ("sip:201@host" gives "201");
 * any other text as given. */
QString numberOf(const QString &text);

} // namespace numberforms
