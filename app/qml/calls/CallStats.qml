// The live statistics of one call: its estimated quality, six figures with
// a graph of the last minute each, the media details, and the report of
// poor audio. The samples are the bridge's, re-read when it says the call
// has a new one.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import SvIlo

Rectangle {
	id: stats

	property string callId: ""
	// Set by the card once its call has ended: a report made then would
	// never be sent, so none is offered.
	property bool ended: false
	readonly property alias reportButton: reportButton
	property bool reported: false
	property var samples: []
	readonly property var last: samples.length > 0 ? samples[samples.length - 1] : ({})
	readonly property bool hasScore: isNumber(last.mos)

	function isNumber(v) {
		return v !== undefined && v !== null && v !== "" && isFinite(Number(v))
	}

	// One number per sample, oldest first; a missing value counts as 0.
	function series(key) {
		return samples.map((s) => Number(s[key]) || 0)
	}

	// One figure rounded to one decimal, "." as the decimal point in
	// every language, followed by its unit; "–" when there is no value.
	function fmt(v, unit) {
		if (!isNumber(v))
			return "–"
		return String(Math.round(Number(v) * 10) / 10) + unit
	}

	function verdict(score) {
		if (score >= 4.2)
			return "excellent"
		if (score >= 3.8)
			return "good"
		if (score >= 3.3)
			return "fair"
		return "poor"
	}

	function header() {
		if (!hasScore)
			return "–"
		const word = typeof Diag !== "undefined" ? Diag.verdictText(verdict(Number(last.mos))) : ""
		return fmt(last.mos, "") + (word !== "" ? " / 5 · " + word : " / 5")
	}

	function detail(v) {
		return v === undefined || v === null || v === "" ? "–" : String(v)
	}

	// A report once accepted is held or sent: it is never taken back.
	function readReported() {
		reported = reported || Core.audioReported(callId)
	}

	Component.onCompleted: {
		samples = Core.callStats(callId)
		readReported()
	}

	Connections {
		target: Core
		function onCallStatsChanged(call) {
			if (call === stats.callId)
				stats.samples = Core.callStats(stats.callId)
		}
		function onAudioReportsChanged() { stats.readReported() }
	}

	implicitHeight: content.implicitHeight + 20
	radius: Theme.radiusControl
	color: Theme.surfaceSunken

	component Metric: ColumnLayout {
		id: metric

		property string label: ""
		property string value: ""
		property var graph: []
		property real graphMax: 0
		property color graphColor: Theme.accent

		Layout.fillWidth: true
		Layout.preferredWidth: 1
		spacing: Theme.spacingHair

		// Label and value share the line by their natural widths, each
		// wrapping onto further lines when the line is too short, so that
		// neither runs into the other.
		RowLayout {
			Layout.fillWidth: true
			spacing: Theme.spacingSmall

			TextMetrics {
				id: labelWidth
				font: label.font
				text: metric.label
			}
			TextMetrics {
				id: valueWidth
				font: value.font
				text: metric.value
			}
			Text {
				id: label
				objectName: "label"
				Layout.fillWidth: true
				Layout.preferredWidth: Math.ceil(labelWidth.advanceWidth) + 1
				text: metric.label
				textFormat: Text.PlainText
				wrapMode: Text.WordWrap
				font.pixelSize: Theme.fontCaption
				color: Theme.textSecondary
			}
			Text {
				id: value
				objectName: "value"
				Layout.fillWidth: true
				Layout.preferredWidth: Math.ceil(valueWidth.advanceWidth) + 1
				Layout.alignment: Qt.AlignTop
				text: metric.value
				textFormat: Text.PlainText
				wrapMode: Text.Wrap
				horizontalAlignment: Text.AlignRight
				font.pixelSize: Theme.fontSmall
				font.bold: true
				color: Theme.text
			}
		}
		Sparkline {
			objectName: "graph"
			Layout.fillWidth: true
			Layout.preferredHeight: 34
			visible: metric.graph.length >= 2
			values: metric.graph
			maximum: metric.graphMax
			lineColor: metric.graphColor
		}
	}

	component Detail: Text {
		textFormat: Text.PlainText
		font.pixelSize: Theme.fontCaption
		color: Theme.text
	}

	ColumnLayout {
		id: content
		anchors.fill: parent
		anchors.margins: Theme.spacingRow
		spacing: Theme.spacingNormal

		RowLayout {
			Layout.fillWidth: true

			Text {
				Layout.fillWidth: true
				text: qsTr("Estimated quality")
				textFormat: Text.PlainText
				font.pixelSize: Theme.fontCaption
				color: Theme.textSecondary
			}
			Text {
				objectName: "score"
				text: { Core.language; return stats.header() }
				textFormat: Text.PlainText
				font.bold: true
				color: Theme.text
			}
		}

		GridLayout {
			Layout.fillWidth: true
			columns: 2
			columnSpacing: 14
			rowSpacing: 8

			Metric {
				objectName: "loss"
				label: qsTr("Packet loss")
				value: stats.fmt(stats.last.loss_pct, " %")
				graph: stats.series("loss_pct")
				graphMax: 5
				graphColor: Theme.danger
			}
			Metric {
				objectName: "jitter"
				label: qsTr("Jitter")
				value: stats.fmt(stats.last.rx_jitter_ms, " ms")
				graph: stats.series("rx_jitter_ms")
				graphMax: 30
			}
			Metric {
				objectName: "rtt"
				label: qsTr("Round trip")
				value: stats.fmt(stats.last.rtt_ms, " ms")
				graph: stats.series("rtt_ms")
				graphMax: 200
			}
			Metric {
				objectName: "bitrate"
				label: qsTr("Bitrate in / out")
				value: stats.fmt(stats.last.rx_kbps, "") + " / " + stats.fmt(stats.last.tx_kbps, " kbit/s")
				graph: stats.series("rx_kbps")
				graphMax: 64
				graphColor: Theme.success
			}
			Metric {
				objectName: "jitterBuffer"
				label: qsTr("Jitter buffer")
				value: stats.fmt(stats.last.jb_delay_ms, " ms")
				graph: stats.series("jb_delay_ms")
				graphMax: 200
			}
			Metric {
				objectName: "mos"
				label: qsTr("Estimated MOS")
				value: stats.fmt(stats.last.mos, "")
				graph: stats.series("mos")
				graphMax: 5
			}
		}

		GridLayout {
			Layout.fillWidth: true
			columns: 2
			columnSpacing: 10
			rowSpacing: 2

			Detail { text: qsTr("Codec"); color: Theme.textSecondary }
			Detail { objectName: "codec"; text: stats.detail(stats.last.codec) }
			Detail { text: qsTr("Encryption"); color: Theme.textSecondary }
			Detail {
				objectName: "encryption"
				text: stats.last.secure === true ? qsTr("Encrypted (SRTP)") : qsTr("Not encrypted")
			}
			Detail { text: qsTr("Local media"); color: Theme.textSecondary }
			Detail { objectName: "localMedia"; text: stats.detail(stats.last.local_addr) }
			Detail { text: qsTr("Remote media"); color: Theme.textSecondary }
			Detail { objectName: "remoteMedia"; text: stats.detail(stats.last.remote_addr) }
		}

		TextButton {
			id: reportButton
			objectName: "reportButton"
			Layout.alignment: Qt.AlignHCenter
			visible: Core.canReportAudio
			enabled: !stats.reported && !stats.ended
			text: stats.reported ? qsTr("Reported: sent after the call") : qsTr("Report poor audio quality")
			onClicked: Core.reportAudio(stats.callId)
		}
	}
}
