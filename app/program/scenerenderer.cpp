#include "scenerenderer.h"

#include <QDir>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace {

/* A render node of the kernel's graphics drivers: a processor that
 * OpenGL can use. */
bool hasGraphicsProcessor()
{
	return !QDir(QStringLiteral("/dev/dri"))
			.entryList({QStringLiteral("renderD*")}, QDir::System)
			.isEmpty();
}

} // namespace

void chooseSceneRenderer()
{
	if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") ||
	    qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
		return;
	if (!hasGraphicsProcessor())
		QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}
