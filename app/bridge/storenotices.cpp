/*
 * Turns the store events of the core and of the interface's own files into a list of faults, and
 * that list into one banner. Core events come through routeEvents and local ones through
 * StateFile::told; both end in take(), which puts or drops a fault by its path and emits
 * changed(). The banner's texts and flags are worked out from faults_ at each read, mostly through
 * top(). release() leaves the list alone: for a local file, the event it tells in turn changes it.
 */
#include "storenotices.h"

#include "statefile.h"

#include <QStringList>

#include <algorithm>

StoreNotices::StoreNotices(CoreLink &link, std::initializer_list<StateFile *> files)
	: link_(link), files_(files), languageChanges_([this] { emit changed(); })
{
	static const EventRow<StoreNotices> events[] = {
		{"store.error", [](StoreNotices &s, const QJsonObject &ev) { s.take(ev); }},
		{"store.saved", [](StoreNotices &s, const QJsonObject &ev) { s.take(ev); }},
		{"store.unreadable", [](StoreNotices &s, const QJsonObject &ev) { s.take(ev); }},
		{"store.folder", [](StoreNotices &s, const QJsonObject &ev) { s.take(ev); }},
	};
	routeEvents(link_, *this, events);
	for (StateFile *file : files_)
		connect(file, &StateFile::told, this, &StoreNotices::takeLocal);
}

void StoreNotices::takeLocal(const QJsonObject &ev)
{
	/* The core's events reach the log through the hub; these don't. */
	link_.log(QStringLiteral("warn"),
		  QStringLiteral("%1 %2: %3").arg(ev.value("ev").toString(),
						  ev.value("path").toString(),
						  ev.value("message").toString()));
	take(ev);
}

void StoreNotices::take(const QJsonObject &ev)
{
	// Counted before the change, so that the toast comes only on the step to none: with two
	// unsaved files, the first store.saved takes the count from 2 to 1 silently, the second from 1
	// to 0.
	const int before = seriousCount();
	const QString name = ev.value("ev").toString();
	const QString path = ev.value("path").toString();
	if (name == QLatin1String("store.error"))
		put(Kind::NotSaved, ev);
	else if (name == QLatin1String("store.saved"))
		drop(path);
	else if (name == QLatin1String("store.unreadable"))
		put(ev.value("refused").toBool() ? Kind::Refused : Kind::Replaced, ev);
	else if (ev.value("usable").toBool())
		drop(path);
	else
		put(Kind::Folder, ev);
	if (before > 0 && seriousCount() == 0)
		link_.notice(tr("Your changes are saved again."));
	emit changed();
}

// A path holds at most one Replaced fault and one of the other kinds, so a file can be both
// restored and unsaved. Within its group the newer fault overwrites the older: NotSaved after
// Refused leaves NotSaved.
void StoreNotices::put(Kind kind, const QJsonObject &ev)
{
	const Fault fault{kind, ev.value("file").toString(), ev.value("path").toString(),
			  ev.value("error").toString(), ev.value("message").toString(),
			  ev.value("kept").toString()};
	for (Fault &f : faults_)
		if (f.path == fault.path && (f.kind == Kind::Replaced) == (kind == Kind::Replaced)) {
			f = fault;
			return;
		}
	faults_.append(fault);
}

void StoreNotices::drop(const QString &path)
{
	faults_.removeIf([&](const Fault &f) { return f.path == path && f.kind != Kind::Replaced; });
}

// The smallest Kind is the gravest, and among equals the first in the list wins. The pointer leads
// into faults_, so it must not be used after the list changes.
const StoreNotices::Fault *StoreNotices::top() const
{
	const auto it = std::min_element(faults_.begin(), faults_.end(),
					 [](const Fault &a, const Fault &b) { return a.kind < b.kind; });
	return it == faults_.end() ? nullptr : &*it;
}

int StoreNotices::seriousCount() const
{
	return int(std::count_if(faults_.begin(), faults_.end(),
				 [](const Fault &f) { return f.kind != Kind::Replaced; }));
}

bool StoreNotices::serious() const
{
	return seriousCount() > 0;
}

bool StoreNotices::releasable() const
{
	const Fault *f = top();
	return f && f->kind == Kind::Refused;
}

QString StoreNotices::reason(const Fault &fault) const
{
	const QString &e = fault.error;
	if (e == QLatin1String("no_space"))
		return tr("the disk is full");
	if (e == QLatin1String("read_only"))
		return tr("the disk is read-only");
	if (e == QLatin1String("no_access"))
		return tr("permission denied");
	if (e == QLatin1String("not_a_file"))
		return tr("something else stands in its place");
	if (e == QLatin1String("damaged"))
		return tr("it is damaged");
	if (e == QLatin1String("too_large"))
		return tr("it is too large");
	// For a local file this is strerror's text, which tr() never sees.
	return fault.message;
}

QString StoreNotices::text() const
{
	const Fault *f = top();
	if (!f)
		return {};
	switch (f->kind) {
	case Kind::Folder:
		// Both values go into one arg() call, so a "%2" inside the path is not taken for a
		// placeholder.
		return tr("Nothing can be saved: the folder %1 can't be written (%2). "
			  "Fix it, then restart Sulvan Ilo.").arg(f->path, reason(*f));
	case Kind::Refused:
		return tr("%1 can't be read (%2), so nothing is saved in its place. "
			  "Make it readable and restart Sulvan Ilo, or start afresh: "
			  "the file is then kept aside.").arg(f->path, reason(*f));
	case Kind::NotSaved: {
		// Each unsaved file is named, while the reason given is that of the first.
		QStringList names;
		for (const Fault &other : faults_)
			if (other.kind == Kind::NotSaved)
				names << other.file;
		return tr("Your changes aren't saved: %1 (%2). Sulvan Ilo keeps trying, "
			  "and saves them as soon as it can.").arg(reason(*f), names.join(", "));
	}
	case Kind::Replaced:
		return tr("%1 couldn't be read (%2): its previous copy is used, and the "
			  "file is kept as %3.").arg(f->path, reason(*f), f->kept);
	}
	return {};
}

void StoreNotices::release()
{
	const Fault *f = top();
	// The top fault may have changed since the screen read releasable.
	if (!f || f->kind != Kind::Refused)
		return;
	// Copied before the release: a local file tells its event during the call, take() then changes
	// faults_, and f may dangle.
	const QString file = f->file;
	for (StateFile *local : files_)
		if (local->path() == f->path) {
			// False means only that the file couldn't be moved; a write that fails afterwards
			// still returns true.
			if (!local->release())
				link_.notice(tr("%1 couldn't be kept aside.").arg(file));
			return;
		}
	link_.send("store.release", {{"file", file}}, [this, file](const QJsonObject &r) {
		if (!r.value("ok").toBool())
			link_.notice(tr("%1 couldn't be kept aside (%2).")
					     .arg(file, r.value("message").toString()));
	});
}

void StoreNotices::dismiss()
{
	faults_.removeIf([](const Fault &f) { return f.kind == Kind::Replaced; });
	emit changed();
}
