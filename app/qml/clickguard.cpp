#include "clickguard.h"

#include <QCursor>
#include <QMouseEvent>

ClickGuard::ClickGuard(QObject *parent) : QObject(parent)
{
	timer_.setSingleShot(true);
	connect(&timer_, &QTimer::timeout, this, &ClickGuard::arm);
}

ClickGuard::~ClickGuard()
{
	if (window_)
		window_->removeEventFilter(this);
}

void ClickGuard::setWindow(QWindow *window)
{
	if (window == window_)
		return;
	if (window_) {
		window_->removeEventFilter(this);
		disconnect(window_, nullptr, this, nullptr);
	}
	window_ = window;
	if (window_) {
		window_->installEventFilter(this);
		connect(window_, &QWindow::visibleChanged, this, &ClickGuard::visibilityChanged);
	}
	visibilityChanged(window_ && window_->isVisible());
	emit windowChanged();
}

void ClickGuard::setGuardMs(int ms)
{
	if (ms == guardMs_)
		return;
	guardMs_ = ms;
	emit guardMsChanged();
}

void ClickGuard::visibilityChanged(bool visible)
{
	timer_.stop();
	pressIgnored_ = false;
	touchIgnored_ = false;
	if (ignored_ != 0) {
		ignored_ = 0;
		emit ignoredChanged();
	}
	if (!visible || guardMs_ <= 0) {
		arm();
		return;
	}
	shownAt_ = QCursor::pos();
	if (armed_) {
		armed_ = false;
		emit armedChanged();
	}
	timer_.start(guardMs_);
}

void ClickGuard::arm()
{
	timer_.stop();
	if (armed_)
		return;
	armed_ = true;
	emit armedChanged();
}

bool ClickGuard::eventFilter(QObject *watched, QEvent *event)
{
	if (watched == window_ && swallowed(event))
		return true;
	return QObject::eventFilter(watched, event);
}

bool ClickGuard::swallowed(QEvent *event)
{

	switch (event->type()) {
	case QEvent::MouseMove:
		if (!armed_ && static_cast<QMouseEvent *>(event)->globalPosition().toPoint() != shownAt_)
			arm();
		return pressIgnored_;
	case QEvent::MouseButtonPress:
	case QEvent::MouseButtonDblClick:
		if (armed_ && !pressIgnored_)
			return false;
		if (!pressIgnored_) {
			pressIgnored_ = true;
			++ignored_;
			emit ignoredChanged();
		}
		return true;
	case QEvent::MouseButtonRelease:
		if (!pressIgnored_)
			return false;
		pressIgnored_ = static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton;
		return true;
	case QEvent::TouchBegin:
		if (armed_)
			return false;
		touchIgnored_ = true;
		++ignored_;
		emit ignoredChanged();
		return true;
	case QEvent::TouchUpdate:
		return touchIgnored_;
	case QEvent::TouchEnd:
	case QEvent::TouchCancel: {
		const bool ignoredTouch = touchIgnored_;
		touchIgnored_ = false;
		return ignoredTouch;
	}
	default:
		return false;
	}
}
