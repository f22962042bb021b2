<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_CA">
<context>
    <name>Diagnostics</name>
    <message numerus="yes">
        <source>All %n check(s) passed</source>
        <translation>
            <numerusform>%n check passed</numerusform>
            <numerusform>All %n checks passed</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n problem(s) found</source>
        <translation>
            <numerusform>%n problem found</numerusform>
            <numerusform>%n problems found</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Works, with %n warning(s)</source>
        <translation>
            <numerusform>Works, with %n warning</numerusform>
            <numerusform>Works, with %n warnings</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>No problem found, %n check(s) not made</source>
        <translation>
            <numerusform>No problem found, %n check not made</numerusform>
            <numerusform>No problem found, %n checks not made</numerusform>
        </translation>
    </message>
</context>
</TS>
