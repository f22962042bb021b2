<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_CA">
<context>
    <name>TrayIcon</name>
    <message numerus="yes">
        <source>%n new message(s) in your voicemail.</source>
        <translation>
            <numerusform>%n new message in your voicemail.</numerusform>
            <numerusform>%n new messages in your voicemail.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n missed call(s)</source>
        <translation>
            <numerusform>%n missed call</numerusform>
            <numerusform>%n missed calls</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n new voicemail(s)</source>
        <translation>
            <numerusform>%n new voicemail</numerusform>
            <numerusform>%n new voicemails</numerusform>
        </translation>
    </message>
</context>
</TS>
