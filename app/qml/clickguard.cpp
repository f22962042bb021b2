#include "clickguard.h"

#include <QCursor>
#include <QGuiApplication>
#include <QStyleHints>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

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

/* The children in the order they are drawn: by z, else as they stand. */
QList<QQuickItem *> inPaintOrder(QList<QQuickItem *> children)
{
	const auto zOf = [](const QQuickItem *item) { return item->z(); };
	if (std::adjacent_find(children.cbegin(), children.cend(), [&](const QQuickItem *a, const QQuickItem *b) {
		    return zOf(a) != zOf(b);
	    }) != children.cend())
		std::stable_sort(children.begin(), children.end(),
				 [&](const QQuickItem *a, const QQuickItem *b) { return zOf(a) < zOf(b); });
	return children;
}

/* The topmost item under from (itself included) that takes a press at a
 * point of the scene. Only the items under the point are looked into,
 * and those of no size, which hold others placed around them. */
QQuickItem *takerUnder(QQuickItem *from, QPointF scene)
{
	if (!from->isVisible() || !from->isEnabled())
		return nullptr;
	const QPointF local = from->mapFromScene(scene);
	const bool within = QRectF(0, 0, from->width(), from->height()).contains(local);
	const bool holder = from->width() <= 0 || from->height() <= 0;
	if (!within && (from->clip() || !holder))
		return nullptr;
	const QList<QQuickItem *> children = inPaintOrder(from->childItems());
	for (auto it = children.crbegin(); it != children.crend(); ++it)
		if (QQuickItem *taker = takerUnder(*it, scene))
			return taker;
	return within && from->contains(local) && takesPress(from, local) ? from : nullptr;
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
	lookTimer_.setSingleShot(true);
	connect(&lookTimer_, &QTimer::timeout, this, &ClickGuard::look);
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
		connect(window_, &QQuickWindow::afterAnimating, this, &ClickGuard::frameDrawn);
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

void ClickGuard::setGuardSetting(const QVariant &setting)
{
	if (setting == guardSetting_)
		return;
	guardSetting_ = setting;
	updateArmed();
	emit guardMsChanged();
}

std::optional<int> ClickGuard::wholeMs(const QVariant &setting)
{
	const int type = setting.typeId();
	if (type == QMetaType::QString || type == QMetaType::QByteArray) {
		const QString text = setting.toString().trimmed();
		if (text.isEmpty() || !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
			return std::nullopt;
		bool ok = false;
		const int ms = text.toInt(&ok);
		return ok ? std::optional<int>(ms) : std::nullopt;
	}
	if (type == QMetaType::Bool)
		return std::nullopt;
	bool ok = false;
	const double ms = setting.toDouble(&ok);
	if (!ok || !std::isfinite(ms) || ms < 0 || ms > std::numeric_limits<int>::max() || ms != std::floor(ms))
		return std::nullopt;
	return int(ms);
}

int ClickGuard::guardTime() const
{
	return wholeMs(guardSetting_).value_or(guardMs_);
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
	aimed_.reset();
	taken_.reset();
	pressed_ = nullptr;
	leftAt_.reset();
	changedByPress_ = false;
	lookTimer_.stop();
	pointer_.reset();
	if (!visible) {
		rest_.reset();
		changedAt_ = clock_() - guardTime();
		updateArmed();
		return;
	}
	/* Shown under the pointer, wherever it rests and whatever lay there
	 * before: all of it is new. */
	const QPointF at = window_->mapFromGlobal(QCursor::pos());
	rest_ = at;
	if (QRectF(0, 0, window_->width(), window_->height()).contains(at))
		pointer_ = at;
	else
		leftAt_ = at;
	seen_ = pointer_ ? targetAt(at) : Target{};
	changedAt_ = clock_();
	updateArmed();
}

void ClickGuard::entered(QPointF at)
{
	/* No leave before, or the pointer stayed over the window while
	 * something covered it: the window came to the pointer, not the
	 * pointer to the window. */
	if (pointer_ || !leftAt_) {
		aimed_.reset();
		taken_.reset();
		changedByPress_ = false;
		rest_ = at;
		pointer_ = at;
		seen_ = targetAt(at);
		changedAt_ = clock_();
		updateArmed();
		return;
	}
	rest_ = leftAt_;
	leftAt_.reset();
	moved(at);
}

void ClickGuard::left()
{
	const bool stayed = window_ && window_->geometry().contains(QCursor::pos());
	leftAt_.reset();
	if (pointer_ && !stayed)
		leftAt_ = pointer_;
	pointer_.reset();
	taken_.reset();
	lookTimer_.stop();
}

bool ClickGuard::beyondDrift(QPointF at) const
{
	const qreal drift = QGuiApplication::styleHints()->startDragDistance();
	return std::abs(at.x() - rest_->x()) > drift || std::abs(at.y() - rest_->y()) > drift;
}

void ClickGuard::moved(QPointF at)
{
	if (!rest_ && pointer_ && at != *pointer_ && lookTimer_.isActive()) {
		/* What changed where the pointer stood, drawn but not yet
		 * looked at, changed under a resting pointer. */
		const Target before = targetAt(*pointer_);
		if (!(before == seen_))
			see(before);
	}
	const bool aiming = rest_ ? beyondDrift(at) : !pointer_ || at != *pointer_;
	pointer_ = at;
	if (aiming) {
		aim(at);
		return;
	}
	const Target now = targetAt(at);
	if (!(now == seen_))
		see(now);
}

void ClickGuard::aim(QPointF at)
{
	pointer_ = at;
	rest_.reset();
	taken_.reset();
	pressed_ = nullptr;
	changedByPress_ = false;
	seen_ = targetAt(at);
	aimed_ = seen_;
	updateArmed();
}

void ClickGuard::see(const Target &now)
{
	const qint64 at = clock_();
	/* The control pressed changed in its place (a label that flips), or
	 * went soon after the press (a question or a next step in its
	 * place); one that moved, or what came later, came by itself. */
	const bool pressedGone = !pressed_ || !pressed_->isVisible();
	const bool flipped = pressed_ && now.item == pressed_.data() && samePlace(now.place, pressedPlace_);
	changedByPress_ = taken_ && (flipped || (pressedGone && at - taken_->at < guardTime()));
	seen_ = now;
	changedAt_ = at;
	if (!rest_)
		rest_ = pointer_;
	updateArmed();
}

void ClickGuard::frameDrawn()
{
	if (!pointer_ || lookTimer_.isActive())
		return;
	const qint64 since = clock_() - lookedAt_;
	if (since >= lookMs || since < 0)
		look();
	else
		lookTimer_.start(int(lookMs - since));
}

void ClickGuard::look()
{
	lookTimer_.stop();
	lookedAt_ = clock_();
	if (!pointer_ || !window_)
		return;
	const Target now = targetAt(*pointer_);
	if (!(now == seen_))
		see(now);
}

bool ClickGuard::doubleClicks(const Press &press) const
{
	if (!lastPress_)
		return false;
	const quint64 interval = quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval());
	/* The events' own times tell a double click that the window took
	 * late; the guard's clock serves events without them. */
	if (press.stamp != 0 && lastPress_->stamp != 0)
		return press.stamp >= lastPress_->stamp && press.stamp - lastPress_->stamp < interval;
	return press.at - lastPress_->at < qint64(interval);
}

bool ClickGuard::guarding(QPointF at, quint64 stamp)
{
	const Press press{clock_(), stamp};
	const Target now = targetAt(at);
	if (!(now == seen_))
		see(now);
	updateArmed();
	const bool held = guardTime() > 0 && !(aimed_ && *aimed_ == seen_) &&
			  (changedByPress_ ? doubleClicks(press) : press.at - changedAt_ < guardTime());
	lastPress_ = press;
	if (held)
		return true;
	taken_ = press;
	pressed_ = seen_.item;
	pressedPlace_ = seen_.place;
	aimed_ = seen_;
	rest_ = at;
	changedByPress_ = false;
	updateArmed();
	return false;
}

void ClickGuard::updateArmed()
{
	timer_.stop();
	const int guard = guardTime();
	const qint64 now = clock_();
	qint64 left = 0;
	if (guard > 0 && !(aimed_ && *aimed_ == seen_)) {
		if (!changedByPress_)
			left = changedAt_ + guard - now;
		else if (lastPress_)
			left = lastPress_->at + QGuiApplication::styleHints()->mouseDoubleClickInterval() - now;
	}
	const bool armed = left <= 0;
	if (!armed)
		timer_.start(int(std::min<qint64>(left, guard)));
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
		entered(static_cast<QEnterEvent *>(event)->position());
		return false;
	case QEvent::Leave:
		left();
		return false;
	case QEvent::Wheel: {
		/* Aimed once the wheel's scroll moved what is under the
		 * pointer. */
		const QPointF at = static_cast<QWheelEvent *>(event)->position();
		QMetaObject::invokeMethod(this, [this, at] { aim(at); }, Qt::QueuedConnection);
		return false;
	}
	case QEvent::MouseMove:
		moved(static_cast<QMouseEvent *>(event)->position());
		return pressIgnored_;
	case QEvent::MouseButtonPress: {
		if (pressIgnored_)
			return true;
		const auto *press = static_cast<QMouseEvent *>(event);
		const QPointF at = press->position();
		moved(at);
		if (!guarding(at, press->timestamp()))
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
