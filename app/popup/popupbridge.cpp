/*
 * Keeps the call that the popup window shows and turns the window's choice into a line for the
 * main process. A "show" line replaces all fields before one changed() signal; a "close" line or a
 * reply hides the window, but the fields stay.
 */
#include "popupbridge.h"

#include "apptheme.h"
#include "linebuffer.h"

#include <QFileDevice>
#include <QQmlEngine>

Bridge::Bridge(AppTheme *theme, QIODevice *out, QObject *parent)
	: QObject(parent), theme_(theme), out_(out)
{
}

void Bridge::handle(const QJsonObject &line)
{
	if (line.contains(QLatin1String("show"))) {
		show(line.value(QLatin1String("show")).toObject());
	} else if (line.contains(QLatin1String("close"))) {
		// A late "close" for an earlier call must not hide the one now shown, so the ids have to
		// match.
		if (shown_ && line.value(QLatin1String("close")).toString() == call_) {
			shown_ = false;
			emit changed();
		}
	}
}

void Bridge::show(const QJsonObject &fields)
{
	const auto text = [&fields](const char *key) {
		return fields.value(QLatin1String(key)).toString();
	};
	call_ = text("call");
	display_ = text("display");
	number_ = text("number");
	place_ = text("place");
	keysText_ = text("keys");
	lineText_ = text("line");
	mode_ = text("mode");
	useLanguage(text("lang"));
	theme_->useStored(fields.value(QLatin1String("dark")).toBool()
				  ? QStringLiteral("dark")
				  : QStringLiteral("light"));
	shown_ = true;
	emit changed();
}

void Bridge::useLanguage(const QString &lang)
{
	if (lang == language_)
		return;
	language_ = lang;
	catalogues_.use(lang);
	// The engine is null until this object is exposed to one.
	if (auto *engine = qobject_cast<QQmlEngine *>(qjsEngine(this)))
		engine->retranslate();
}

void Bridge::answer()
{
	reply(QStringLiteral("answer"));
}

void Bridge::decline()
{
	reply(QStringLiteral("decline"));
}

void Bridge::write(const QJsonObject &line)
{
	out_->write(LineBuffer::line(line));
	if (auto *file = qobject_cast<QFileDevice *>(out_))
		file->flush();
}

void Bridge::reply(const QString &key)
{
	write({{key, call_}});
	// Hidden at once, without waiting for a "close" line.
	shown_ = false;
	emit changed();
}
