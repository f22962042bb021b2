// A disc with the first letter of a name: the leading characters that are
// no digit, Latin letter or Latin-1 letter are passed over, and the first
// one left is written in capitals ("?" when none is left).
import QtQuick
import SvIlo

Rectangle {
	id: root

	property string name: ""
	property int letterSize: 14

	function initial(n) {
		const text = String(n || "")
		for (const ch of text) {
			const c = ch.codePointAt(0)
			const known = (c >= 0x30 && c <= 0x39) || (c >= 0x41 && c <= 0x5a) ||
				      (c >= 0x61 && c <= 0x7a) || (c >= 0xc0 && c <= 0xff)
			if (known)
				return ch.toUpperCase()
		}
		return "?"
	}

	radius: width / 2
	color: Theme.accentSoft
	Accessible.ignored: true

	Text {
		objectName: "initial"
		anchors.centerIn: parent
		text: root.initial(root.name)
		textFormat: Text.PlainText
		font.bold: true
		font.pixelSize: root.letterSize
		color: Theme.accentSoftText
	}
}
