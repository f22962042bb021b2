/*
 * Brings a picture to the rule's size, a JPEG while it is decoded and other kinds afterwards.
 */
#include "picturedecode.h"

QImage decodeAt(QImageReader &reader, const SizeRule &rule)
{
	const QSize declared = reader.size();
	if (reader.format().toLower() == "jpeg" && declared.isValid() && rule(declared) != declared)
		reader.setScaledSize(rule(declared));
	const QImage image = reader.read();
	// A JPEG scaled above passes here unscaled, because the rule keeps a size it gave.
	if (image.isNull() || rule(image.size()) == image.size())
		return image;
	return image.scaled(rule(image.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
