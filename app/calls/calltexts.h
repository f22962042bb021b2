// The short texts that tell how a call ended (from its SIP status code and
// reason) and why a line did not register, in the language in use.
#pragma once

#include <QCoreApplication>
#include <QString>

class CallTexts
{
	Q_DECLARE_TR_FUNCTIONS(CallTexts)

public:
	static QString endReason(int code, const QString &reason);
	static QString registrationReason(const QString &reason);
};
