/*
 * Filters the application object's events and lets a LanguageChange start a zero-interval
 * single-shot timer, whose timeout runs the callback.
 */
#include "languagechanges.h"

#include <QCoreApplication>
#include <QEvent>

LanguageChanges::LanguageChanges(std::function<void()> changed)
{
	turn_.setSingleShot(true);
	turn_.setInterval(0);
	connect(&turn_, &QTimer::timeout, this, std::move(changed));
	if (QCoreApplication *app = QCoreApplication::instance())
		app->installEventFilter(this);
}

bool LanguageChanges::eventFilter(QObject *watched, QEvent *event)
{
	// Starting a pending timer again restarts it, so several events make one call.
	if (event->type() == QEvent::LanguageChange && watched == QCoreApplication::instance())
		turn_.start();
	return QObject::eventFilter(watched, event);
}
