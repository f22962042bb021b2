// A private home for one test: the application's data and configuration
// folders in a fresh temporary directory, and no SVILO_ variable set.
#pragma once

#include <QStringList>
#include <QTemporaryDir>

class TestHome
{
public:
	TestHome();
	~TestHome();
	TestHome(const TestHome &) = delete;
	TestHome &operator=(const TestHome &) = delete;

	QString path() const { return dir_.path(); }
	/* Where the bridge keeps its data (logs, history, the core's folder). */
	static QString dataDir();
	static QString settingsFile();
	static QString logFile();
	/* The text part of every line of the interface log. */
	static QStringList logTexts();

private:
	QTemporaryDir dir_;
};
