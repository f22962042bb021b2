// The plain answer of an action whose screen is not built yet: a warn line
// in the log and a notice to the user. Each area keeps its own such
// actions, which go once their screens are built.
#pragma once

#include "corelink.h"

#include <QCoreApplication>

class NotBuilt
{
	Q_DECLARE_TR_FUNCTIONS(NotBuilt)

public:
	static void answer(CoreLink &link, const char *member)
	{
		link.log(QStringLiteral("warn"),
			 QStringLiteral("%1: not available in this version")
				 .arg(QLatin1String(member)));
		link.notice(tr("This isn't available in this version yet."));
	}
};
