<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_CA">
<context>
    <name>DialerSideLinks</name>
    <message numerus="yes">
        <source>%n new voicemail(s)</source>
        <translation>
            <numerusform>%n new voicemail</numerusform>
            <numerusform>%n new voicemails</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CallsPanel</name>
    <message numerus="yes">
        <source>Unmute %n call(s)</source>
        <translation>
            <numerusform>Unmute %n call</numerusform>
            <numerusform>Unmute %n calls</numerusform>
        </translation>
    </message>
</context>
</TS>
