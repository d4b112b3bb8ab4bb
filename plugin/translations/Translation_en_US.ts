<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>MainWindow</name>
    <message>
        <source>Broadcast Source:</source>
        <translation>Broadcast Source:</translation>
    </message>
    <message>
        <source>Broadcast IP:</source>
        <translation>Broadcast IP:</translation>
    </message>
    <message>
        <source>Broadcast Port:</source>
        <translation>Broadcast Port:</translation>
    </message>
    <message>
        <source>Local Port:</source>
        <translation>Local Port:</translation>
    </message>
    <message>
        <source>Motion</source>
        <translation>Motion</translation>
    </message>
    <message>
        <source>Character:</source>
        <translation>Character:</translation>
    </message>
    <message>
        <source>Expression</source>
        <translation>Expression</translation>
    </message>
    <message>
        <source>Control Type:</source>
        <translation>Control Type:</translation>
    </message>
    <message>
        <source>Blend Shape</source>
        <translation>Blend Shape</translation>
    </message>
    <message>
        <source>Controler</source>
        <translation>Controler</translation>
    </message>
    <message>
        <source>Main Blend Shape:</source>
        <translation>Main Blend Shape:</translation>
    </message>
    <message>
        <source>Expand Details</source>
        <translation>Expand Details</translation>
    </message>
    <message>
        <source>Controler Type:</source>
        <translation>Controler Type:</translation>
    </message>
    <message>
        <source>Controler GUI:</source>
        <translation>Controler GUI:</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>StopRecord</source>
        <translation>StopRecord</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>Language / 语言:</source>
        <translation>Language / 语言:</translation>
    </message>
    <message>
        <source>Font Size:</source>
        <translation>Font Size:</translation>
    </message>
    <message>
        <source>Plugin Version:</source>
        <translation>Plugin Version:</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>The SDK library %1 could not be loaded, or it lacks functions the plug-in needs.</source>
        <translation>The SDK library %1 could not be loaded, or it lacks functions the plug-in needs.</translation>
    </message>
    <message>
        <source>The broadcast IP &quot;%1&quot; is not an IPv4 address such as 127.0.0.1.</source>
        <translation>The broadcast IP &quot;%1&quot; is not an IPv4 address such as 127.0.0.1.</translation>
    </message>
    <message>
        <source>Local port %1 could not be opened; another program may be using it.</source>
        <translation>Local port %1 could not be opened; another program may be using it.</translation>
    </message>
    <message>
        <source>The connect request could not be sent to %1:%2.</source>
        <translation>The connect request could not be sent to %1:%2.</translation>
    </message>
    <message>
        <source>No answer from %1:%2 within a second; check that the capture application is running and broadcasting to that port.</source>
        <translation>No answer from %1:%2 within a second; check that the capture application is running and broadcasting to that port.</translation>
    </message>
</context>
</TS>
