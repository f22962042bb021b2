#include "clickguard.h"

#include <QCursor>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

/* A pointer handler that takes presses (not one that only follows the
 * hover, the wheel or the point). */
bool takesPresses(const QObject *child)
{
	return child->inherits("QQuickPointerHandler") && !child->inherits("QQuickHoverHandler") &&
	       !child->inherits("QQuickWheelHandler") && !child->inherits("QQuickPointHandler") &&
	       child->property("enabled").toBool();
}

/* A text takes a press only on a link: elsewhere the press goes on to
 * what holds it (a button's label to its button). The popups' overlay
 * lets a press outside a popup on to what lies below. */
bool takesPress(QQuickItem *item, QPointF local)
{
	if (item->inherits("QQuickOverlay"))
		return false;
	if (item->inherits("QQuickText")) {
		QString link;
		QMetaObject::invokeMethod(item, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, local.x()),
					  Q_ARG(qreal, local.y()));
		return !link.isEmpty();
	}
	if (item->acceptedMouseButtons() != Qt::NoButton)
		return true;
	const QObjectList &children = item->children();
	return std::any_of(children.cbegin(), children.cend(), takesPresses);
}

/* The topmost item under from (itself included) that takes a press at a
 * point of the scene. */
QQuickItem *takerUnder(QQuickItem *from, QPointF scene)
{
	if (!from->isVisible() || !from->isEnabled())
		return nullptr;
	const QPointF local = from->mapFromScene(scene);
	const bool inside = from->contains(local);
	if (from->clip() && !inside)
		return nullptr;
	QList<QQuickItem *> children = from->childItems();
	std::stable_sort(children.begin(), children.end(),
			 [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
	for (auto it = children.crbegin(); it != children.crend(); ++it)
		if (QQuickItem *taker = takerUnder(*it, scene))
			return taker;
	return inside && takesPress(from, local) ? from : nullptr;
}

/* What a control says, where it says something the user reads before a
 * press: its text (not one the user types), caption, icon and check. */
QString saying(const QQuickItem *item)
{
	if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
		return {};
	QString said;
	for (const char *name : {"text", "caption", "iconName", "checked"})
		said += item->property(name).toString() + QChar(u'\x1f');
	return said;
}

bool samePlace(const QRectF &a, const QRectF &b)
{
	constexpr qreal slack = 0.5;
	return std::abs(a.x() - b.x()) < slack && std::abs(a.y() - b.y()) < slack &&
	       std::abs(a.width() - b.width()) < slack && std::abs(a.height() - b.height()) < slack;
}

} // namespace

bool ClickGuard::Target::operator==(const Target &other) const
{
	return item == other.item && samePlace(place, other.place) && text == other.text;
}

ClickGuard::ClickGuard(QObject *parent) : QObject(parent)
{
	monotonic_.start();
	clock_ = [this] { return monotonic_.elapsed(); };
	timer_.setSingleShot(true);
	connect(&timer_, &QTimer::timeout, this, &ClickGuard::updateArmed);
}

ClickGuard::~ClickGuard()
{
	if (window_)
		window_->removeEventFilter(this);
}

void ClickGuard::setWindow(QQuickWindow *window)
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
		connect(window_, &QQuickWindow::afterAnimating, this, &ClickGuard::look);
	}
	visibilityChanged(window_ && window_->isVisible());
	emit windowChanged();
}

void ClickGuard::setGuardMs(int ms)
{
	if (ms == guardMs_)
		return;
	guardMs_ = ms;
	updateArmed();
	emit guardMsChanged();
}

void ClickGuard::setClock(std::function<qint64()> clock)
{
	clock_ = std::move(clock);
}

QQuickItem *ClickGuard::pressTaker(QQuickWindow *window, QPointF at)
{
	QQuickItem *root = window ? window->contentItem() : nullptr;
	/* The content's parent also holds the popups' overlay. */
	if (root && root->parentItem())
		root = root->parentItem();
	return root ? takerUnder(root, at) : nullptr;
}

ClickGuard::Target ClickGuard::targetAt(QPointF at) const
{
	QQuickItem *item = pressTaker(window_, at);
	if (!item)
		return {};
	return {item, item->mapRectToScene(item->boundingRect()), saying(item)};
}

void ClickGuard::visibilityChanged(bool visible)
{
	pressIgnored_ = false;
	touchIgnored_ = false;
	if (ignored_ != 0) {
		ignored_ = 0;
		emit ignoredChanged();
	}
	if (!visible) {
		pointer_.reset();
		aimed_.reset();
		changedAt_ = clock_() - guardMs_;
		updateArmed();
		return;
	}
	unaim(window_->mapFromGlobal(QCursor::pos()));
}

void ClickGuard::unaim(QPointF at)
{
	pointer_ = at;
	aimed_.reset();
	seen_ = targetAt(at);
	changedAt_ = clock_();
	updateArmed();
}

void ClickGuard::aim(QPointF at)
{
	pointer_ = at;
	seen_ = targetAt(at);
	aimed_ = seen_;
	updateArmed();
}

void ClickGuard::look()
{
	if (!pointer_ || !window_)
		return;
	const Target now = targetAt(*pointer_);
	if (now == seen_)
		return;
	seen_ = now;
	changedAt_ = clock_();
	updateArmed();
}

bool ClickGuard::guarding(QPointF at)
{
	const Target now = targetAt(at);
	if (!(now == seen_)) {
		seen_ = now;
		changedAt_ = clock_();
	}
	updateArmed();
	return !armed_;
}

void ClickGuard::updateArmed()
{
	timer_.stop();
	const qint64 left = changedAt_ + guardMs_ - clock_();
	const bool armed = guardMs_ <= 0 || left <= 0 || (aimed_ && *aimed_ == seen_);
	if (!armed)
		timer_.start(int(std::min<qint64>(left, guardMs_)));
	if (armed == armed_)
		return;
	armed_ = armed;
	emit armedChanged();
}

void ClickGuard::ignore(QPointF at)
{
	++ignored_;
	emit ignoredChanged();
	emit pressIgnored(at);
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
	case QEvent::Enter:
		/* Came with no move of its own (what covered the window went)
		 * until a move says otherwise: a pointer brought in moves in
		 * the window at once, even where it entered. */
		unaim(static_cast<QEnterEvent *>(event)->position());
		entered_ = true;
		return false;
	case QEvent::Leave:
		pointer_.reset();
		entered_ = false;
		return false;
	case QEvent::Wheel: {
		/* Aimed once the wheel's scroll moved what is under the
		 * pointer. */
		const QPointF at = static_cast<QWheelEvent *>(event)->position();
		QMetaObject::invokeMethod(this, [this, at] { aim(at); }, Qt::QueuedConnection);
		return false;
	}
	case QEvent::MouseMove: {
		const QPointF at = static_cast<QMouseEvent *>(event)->position();
		if (entered_ || !pointer_ || at != *pointer_)
			aim(at);
		entered_ = false;
		return pressIgnored_;
	}
	case QEvent::MouseButtonPress: {
		if (pressIgnored_)
			return true;
		const QPointF at = static_cast<QMouseEvent *>(event)->position();
		if (!pointer_ || at != *pointer_)
			aim(at);
		if (!guarding(at))
			return false;
		pressIgnored_ = true;
		ignore(at);
		return true;
	}
	case QEvent::MouseButtonDblClick:
		/* The double click goes the way of its second press. */
		return pressIgnored_;
	case QEvent::MouseButtonRelease:
		if (!pressIgnored_)
			return false;
		pressIgnored_ = static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton;
		return true;
	case QEvent::TouchBegin:
		/* A touch has no resting pointer: only a window just shown
		 * keeps it off. */
		if (aimed_ || armed_)
			return false;
		touchIgnored_ = true;
		ignore(static_cast<QTouchEvent *>(event)->points().value(0).position());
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
