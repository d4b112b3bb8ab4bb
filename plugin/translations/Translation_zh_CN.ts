<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>MainWindow</name>
    <message>
        <source>Broadcast Source:</source>
        <translation>广播数据源:</translation>
    </message>
    <message>
        <source>Broadcast IP:</source>
        <translation>广播 IP:</translation>
    </message>
    <message>
        <source>Broadcast Port:</source>
        <translation>广播端口:</translation>
    </message>
    <message>
        <source>Local Port:</source>
        <translation>本地端口:</translation>
    </message>
    <message>
        <source>Motion</source>
        <translation>动作</translation>
    </message>
    <message>
        <source>Character:</source>
        <translation>角色:</translation>
    </message>
    <message>
        <source>Expression</source>
        <translation>表情</translation>
    </message>
    <message>
        <source>Control Type:</source>
        <translation>控制类型:</translation>
    </message>
    <message>
        <source>Blend Shape</source>
        <translation>形态键</translation>
    </message>
    <message>
        <source>Controler</source>
        <translation>控制器</translation>
    </message>
    <message>
        <source>Main Blend Shape:</source>
        <translation>主形态键:</translation>
    </message>
    <message>
        <source>Expand Details</source>
        <translation>展开细节</translation>
    </message>
    <message>
        <source>Controler Type:</source>
        <translation>控制器类型:</translation>
    </message>
    <message>
        <source>Controler GUI:</source>
        <translation>控制器 GUI:</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>断连</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>连接</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>记录</translation>
    </message>
    <message>
        <source>StopRecord</source>
        <translation>停止录制</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>连接</translation>
    </message>
    <message>
        <source>Language / 语言:</source>
        <translation>语言 / Language:</translation>
    </message>
    <message>
        <source>Font Size:</source>
        <translation>字号:</translation>
    </message>
    <message>
        <source>Plugin Version:</source>
        <translation>插件版本:</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>The SDK library %1 could not be loaded, or it lacks functions the plug-in needs.</source>
        <translation>无法加载 SDK 库 %1，或该库缺少插件所需的函数。</translation>
    </message>
    <message>
        <source>The broadcast IP &quot;%1&quot; is not an IPv4 address such as 127.0.0.1.</source>
        <translation>广播 IP“%1”不是 IPv4 地址（例如 127.0.0.1）。</translation>
    </message>
    <message>
        <source>Local port %1 could not be opened; another program may be using it.</source>
        <translation>无法打开本地端口 %1，可能已被其他程序占用。</translation>
    </message>
    <message>
        <source>The connect request could not be sent to %1:%2.</source>
        <translation>无法向 %1:%2 发送连接请求。</translation>
    </message>
    <message>
        <source>No answer from %1:%2 within a second; check that the capture application is running and broadcasting to that port.</source>
        <translation>1 秒内未收到 %1:%2 的应答，请确认动捕软件正在运行并向该端口广播。</translation>
    </message>
</context>
</TS>
