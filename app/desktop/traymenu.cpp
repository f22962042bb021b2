/*
 * Builds the tray menu and turns events of the core into short desktop messages. Each message goes
 * through tell, which notes the page that belongs to it and passes the text to the notifier. A
 * click, whether the tray or the notifier reports it, ends in openPending, which applies the noted
 * page and raises the window. The menu's labels come from one function that runs at construction
 * and again when the language or the voicemail count changes.
 */
#include "traymenu.h"

#include "corebridge.h"
#include "notifier.h"
#include "trayicon.h"
#include "windowraise.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QRegularExpression>

namespace {

constexpr int textMax = 160;
constexpr int textKept = 157;
constexpr int voicemailMs = 10000;
constexpr int chatMs = 10000;
constexpr int noticeMs = 15000;
constexpr int missedMs = 15000;
constexpr int historyPage = 2;
constexpr int messagesPage = 7;
constexpr int noticesPage = 8;

} // namespace

void retranslateTrayMenu(const TrayMenuActions &a)
{
	a.open->setText(QCoreApplication::translate("TrayIcon", "Open Sulvan Ilo"));
	const int fresh = a.core->voicemailNew();
	// A count below 1 gives the plain label, so "(0 new)" is never shown.
	a.voicemail->setText(fresh < 1 ? QCoreApplication::translate("TrayIcon", "Voicemail")
				       : QCoreApplication::translate("TrayIcon", "Voicemail (%1 new)").arg(fresh));
	a.quit->setText(QCoreApplication::translate("TrayIcon", "Quit"));
}

QString shortenTrayText(const QString &text)
{
	static const QRegularExpression space(QStringLiteral("\\s+"));
	QString s = QString(text).replace(space, QStringLiteral(" ")).trimmed();
	// Measured after the blanks are reduced: 160 characters stay whole, 161 become 157 and the
	// ellipsis, 158 in all.
	if (s.size() > textMax)
		s = s.left(textKept) + QChar(0x2026);
	return s;
}

QString missedCallText(const CoreBridge &core, const QVariantMap &row)
{
	const QString number = row.value("number").toString();
	const QString display =
		core.displayFor(number, row.value("name").toString());
	const QString pretty = core.prettyNumber(number);
	// When the display text is just the raw number, the formatted number stands alone; otherwise
	// both are shown, so the number doesn't appear twice.
	return display == number ? pretty : display + QStringLiteral(" · ") + pretty;
}

TrayMenu::TrayMenu(CoreBridge *core, TrayIcon *tray, QQuickWindow *window,
		   DesktopNotifier *notifier, QObject *parent)
	: QObject(parent), core_(core), window_(window), notifier_(notifier)
{
	open_ = menu_.addAction(QString());
	voicemail_ = menu_.addAction(QString());
	menu_.addSeparator();
	quit_ = menu_.addAction(QString());
	connect(open_, &QAction::triggered, open_,
		[this] { raiseWindow(window_, core_); });
	connect(voicemail_, &QAction::triggered, core,
		[core] { core->callVoicemail(QString()); });
	connect(quit_, &QAction::triggered, QCoreApplication::instance(),
		&QCoreApplication::quit);
	// The actions were created without text and get their labels here, which needs all three to
	// exist.
	retranslateTrayMenu(actions());

	const auto retranslate = [this] { retranslateTrayMenu(actions()); };
	connect(core, &CoreBridge::languageChanged, &menu_, retranslate);
	connect(core, &CoreBridge::voicemailChanged, &menu_, retranslate);
	connect(core, &CoreBridge::voicemailArrived, tray, [this](int n) {
		core_->log(QStringLiteral("info"),
			   QStringLiteral("voicemail: notify %1 new").arg(n));
		// The page -1 makes a click on this message raise the window without changing its page.
		tell(QCoreApplication::translate("TrayIcon", "New voicemail"),
		     QCoreApplication::translate("TrayIcon", "%n new message(s) in your voicemail.", nullptr, n),
		     voicemailMs, -1);
	});
	connect(core, &CoreBridge::chatArrived, tray,
		[this](const QString &title, const QString &text) {
			tell(title, shortenTrayText(text), chatMs, messagesPage);
		});
	connect(core, &CoreBridge::noticeArrived, tray,
		[this](const QString &title, const QString &text) {
			tell(title.isEmpty() ? QStringLiteral("Sulvan") : title,
			     shortenTrayText(text), noticeMs, noticesPage);
		});
	// The signal brings answered calls too; only a row marked as missed leads to a message.
	connect(core, &CoreBridge::callEnded, tray, [this](const QVariantMap &row) {
		if (!row.value("missed").toBool())
			return;
		tell(QCoreApplication::translate("TrayIcon", "Missed call"), missedCallText(*core_, row), missedMs,
		     historyPage);
	});
	connect(tray, &QSystemTrayIcon::messageClicked, this,
		&TrayMenu::openPending);
	connect(notifier, &DesktopNotifier::clicked, this, &TrayMenu::openPending);
	tray->setContextMenu(&menu_);
	connect(tray, &QSystemTrayIcon::activated, this,
		[this](QSystemTrayIcon::ActivationReason reason) {
			// Only a plain click raises the window. Other reasons, such as the request for the
			// context menu, do nothing here.
			if (reason == QSystemTrayIcon::Trigger)
				raiseWindow(window_, core_);
		});
}

TrayMenuActions TrayMenu::actions() const
{
	return {open_, voicemail_, quit_, core_};
}

void TrayMenu::tell(const QString &title, const QString &text, int timeoutMs,
		    int page)
{
	// Noted before the message is shown, so that a click on it finds its page in place.
	pendingPage_ = page;
	notifier_->show(title, text, timeoutMs);
}

void TrayMenu::openPending()
{
	// The window pointer turns null when the window is destroyed, hence the check. The noted page
	// isn't cleared, so a later click applies it again until another message replaces it.
	if (window_ && pendingPage_ >= 0)
		window_->setProperty("page", pendingPage_);
	raiseWindow(window_, core_);
}
