<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AccessibleName</name>
    <message>
        <source>TK52 调试软件</source>
        <translation>TK52 Console</translation>
    </message>
    <message>
        <source>通迅口</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>复位通信参数</source>
        <translation>Reset communication parameters</translation>
    </message>
    <message>
        <source>重启模块</source>
        <translation>Restart module</translation>
    </message>
    <message>
        <source>传感器类型设置</source>
        <translation>Sensor type setting</translation>
    </message>
    <message>
        <source>实时温度(℃)</source>
        <translation>Temperatures (℃)</translation>
    </message>
    <message>
        <source>偏移值设置</source>
        <translation>Offset setting</translation>
    </message>
    <message>
        <source>站地址设置</source>
        <translation>Station address setting</translation>
    </message>
    <message>
        <source>模块波特率设置</source>
        <translation>Module baud rate setting</translation>
    </message>
    <message>
        <source>模块停止位设置</source>
        <translation>Module stop bits setting</translation>
    </message>
    <message>
        <source>模块校验设置</source>
        <translation>Module parity setting</translation>
    </message>
    <message>
        <source>硬件ID</source>
        <translation>Hardware ID</translation>
    </message>
    <message>
        <source>模块温度</source>
        <translation>Module temperature</translation>
    </message>
    <message>
        <source>通信监视</source>
        <translation>Traffic monitor</translation>
    </message>
    <message>
        <source>清除通信监视</source>
        <translation>Clear traffic monitor</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>关闭端口</source>
        <translation>Close port</translation>
    </message>
    <message>
        <source>打开端口</source>
        <translation>Open port</translation>
    </message>
    <message>
        <source>自动查找</source>
        <translation>Search for the module</translation>
    </message>
    <message>
        <source>通信站地址</source>
        <translation>Station address of requests</translation>
    </message>
    <message>
        <source>CH1 温度</source>
        <translation>CH1 temperature</translation>
    </message>
    <message>
        <source>读取 CH1 温度</source>
        <translation>Read CH1 temperature</translation>
    </message>
    <message>
        <source>CH2 温度</source>
        <translation>CH2 temperature</translation>
    </message>
    <message>
        <source>读取 CH2 温度</source>
        <translation>Read CH2 temperature</translation>
    </message>
    <message>
        <source>CH3 温度</source>
        <translation>CH3 temperature</translation>
    </message>
    <message>
        <source>读取 CH3 温度</source>
        <translation>Read CH3 temperature</translation>
    </message>
    <message>
        <source>CH4 温度</source>
        <translation>CH4 temperature</translation>
    </message>
    <message>
        <source>读取 CH4 温度</source>
        <translation>Read CH4 temperature</translation>
    </message>
    <message>
        <source>读取 所有温度</source>
        <translation>Read all temperatures</translation>
    </message>
    <message>
        <source>重置 偏移值</source>
        <translation>Reset offsets</translation>
    </message>
    <message>
        <source>设置 CH1 偏移</source>
        <translation>Set CH1 offset</translation>
    </message>
    <message>
        <source>CH1 偏移</source>
        <translation>CH1 offset</translation>
    </message>
    <message>
        <source>读取 CH1 偏移</source>
        <translation>Read CH1 offset</translation>
    </message>
    <message>
        <source>设置 CH2 偏移</source>
        <translation>Set CH2 offset</translation>
    </message>
    <message>
        <source>CH2 偏移</source>
        <translation>CH2 offset</translation>
    </message>
    <message>
        <source>读取 CH2 偏移</source>
        <translation>Read CH2 offset</translation>
    </message>
    <message>
        <source>设置 CH3 偏移</source>
        <translation>Set CH3 offset</translation>
    </message>
    <message>
        <source>CH3 偏移</source>
        <translation>CH3 offset</translation>
    </message>
    <message>
        <source>读取 CH3 偏移</source>
        <translation>Read CH3 offset</translation>
    </message>
    <message>
        <source>设置 CH4 偏移</source>
        <translation>Set CH4 offset</translation>
    </message>
    <message>
        <source>CH4 偏移</source>
        <translation>CH4 offset</translation>
    </message>
    <message>
        <source>读取 CH4 偏移</source>
        <translation>Read CH4 offset</translation>
    </message>
    <message>
        <source>设置 所有偏移</source>
        <translation>Set all offsets</translation>
    </message>
    <message>
        <source>读取 所有偏移</source>
        <translation>Read all offsets</translation>
    </message>
    <message>
        <source>设置 传感器类型</source>
        <translation>Set sensor type</translation>
    </message>
    <message>
        <source>传感器类型</source>
        <translation>Sensor type</translation>
    </message>
    <message>
        <source>读取 传感器类型</source>
        <translation>Read sensor type</translation>
    </message>
    <message>
        <source>重置 传感器类型</source>
        <translation>Reset sensor type</translation>
    </message>
    <message>
        <source>设置 站地址</source>
        <translation>Set station address</translation>
    </message>
    <message>
        <source>站地址</source>
        <translation>Station address</translation>
    </message>
    <message>
        <source>读取 站地址</source>
        <translation>Read station address</translation>
    </message>
    <message>
        <source>设置 模块波特率</source>
        <translation>Set module baud rate</translation>
    </message>
    <message>
        <source>模块波特率</source>
        <translation>Module baud rate</translation>
    </message>
    <message>
        <source>读取 模块波特率</source>
        <translation>Read module baud rate</translation>
    </message>
    <message>
        <source>设置 模块停止位</source>
        <translation>Set module stop bits</translation>
    </message>
    <message>
        <source>模块停止位</source>
        <translation>Module stop bits</translation>
    </message>
    <message>
        <source>读取 模块停止位</source>
        <translation>Read module stop bits</translation>
    </message>
    <message>
        <source>设置 模块校验</source>
        <translation>Set module parity</translation>
    </message>
    <message>
        <source>模块校验</source>
        <translation>Module parity</translation>
    </message>
    <message>
        <source>读取 模块校验</source>
        <translation>Read module parity</translation>
    </message>
    <message>
        <source>硬件随机编号</source>
        <translation>Hardware random number</translation>
    </message>
    <message>
        <source>读取 硬件随机编号</source>
        <translation>Read hardware random number</translation>
    </message>
    <message>
        <source>模块内部温度</source>
        <translation>Module internal temperature</translation>
    </message>
    <message>
        <source>读取 模块内部温度</source>
        <translation>Read module internal temperature</translation>
    </message>
    <message>
        <source>连续读取</source>
        <translation>Continuous reading</translation>
    </message>
    <message>
        <source>连续读取间隔</source>
        <translation>Continuous reading interval</translation>
    </message>
    <message>
        <source>开始或停止连续读取</source>
        <translation>Start or stop continuous reading</translation>
    </message>
    <message>
        <source>打开温度曲线</source>
        <translation>Open the temperature chart</translation>
    </message>
    <message>
        <source>查找模块</source>
        <translation>Search for a module</translation>
    </message>
    <message>
        <source>查找进度</source>
        <translation>Search progress</translation>
    </message>
    <message>
        <source>校准通道</source>
        <translation>Calibrate a channel</translation>
    </message>
    <message>
        <source>保存调试记录</source>
        <translation>Save the commissioning record</translation>
    </message>
</context>
<context>
    <name>CommissionDialog</name>
    <message>
        <source>校准</source>
        <translation>Calibrate</translation>
    </message>
    <message>
        <source>通道</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>参考温度</source>
        <translation>Reference temperature</translation>
    </message>
    <message>
        <source>读数次数</source>
        <translation>Readings</translation>
    </message>
    <message>
        <source>容差</source>
        <translation>Tolerance</translation>
    </message>
    <message>
        <source>开始校准</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>校准步骤</source>
        <translation>Calibration steps</translation>
    </message>
    <message>
        <source>校准结果</source>
        <translation>Calibration result</translation>
    </message>
    <message>
        <source>参考温度 (℃)</source>
        <translation>Reference (℃)</translation>
    </message>
    <message>
        <source>容差 (℃)</source>
        <translation>Tolerance (℃)</translation>
    </message>
    <message>
        <source>请输入参考温度 (℃), 容差为 0.1 到 5</source>
        <translation>Enter the reference temperature (℃); the tolerance is 0.1 to 5</translation>
    </message>
    <message>
        <source>保存调试记录</source>
        <translation>Save record</translation>
    </message>
    <message>
        <source>记录文件夹</source>
        <translation>Folder of the records</translation>
    </message>
    <message>
        <source>浏览…</source>
        <translation>Browse…</translation>
    </message>
    <message>
        <source>备注</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>保存结果</source>
        <translation>Save result</translation>
    </message>
    <message>
        <source>正在读取模块…</source>
        <translation>Reading the module…</translation>
    </message>
    <message>
        <source>校准 %1</source>
        <translation>calibration %1</translation>
    </message>
    <message>
        <source>无法保存调试记录: %1</source>
        <translation>Cannot save the record: %1</translation>
    </message>
    <message>
        <source>已保存 (%1): %2</source>
        <translation>Saved (%1): %2</translation>
    </message>
</context>
<context>
    <name>CoreText</name>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>请选择</source>
        <translation>Choose</translation>
    </message>
    <message>
        <source>记录文件写入失败, 已停止记录:<byte value="xd"/>
</source>
        <translation>Writing the log file failed, logging stopped:<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>无法创建记录文件:<byte value="xd"/>
</source>
        <translation>Cannot create the log file:<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>导出失败:<byte value="xd"/>
</source>
        <translation>Export failed:<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>读取偏移</source>
        <translation>reading the offset</translation>
    </message>
    <message>
        <source>读取温度</source>
        <translation>reading the temperature</translation>
    </message>
    <message>
        <source>写入偏移</source>
        <translation>writing the offset</translation>
    </message>
    <message>
        <source>当前偏移 %1</source>
        <translation>present offset %1</translation>
    </message>
    <message>
        <source>校准前读数 %1/%2: %3</source>
        <translation>before, reading %1 of %2: %3</translation>
    </message>
    <message>
        <source>校准后读数 %1/%2: %3</source>
        <translation>after, reading %1 of %2: %3</translation>
    </message>
    <message>
        <source>校准前平均值 %1, 极差 %2</source>
        <translation>before: mean %1, spread %2</translation>
    </message>
    <message>
        <source>校准后平均值 %1, 极差 %2</source>
        <translation>after: mean %1, spread %2</translation>
    </message>
    <message>
        <source>新偏移 %1 (参考值 %2, 平均值 %3)</source>
        <translation>new offset %1 (reference %2, mean %3)</translation>
    </message>
    <message>
        <source>已写入偏移 %1</source>
        <translation>offset %1 written</translation>
    </message>
    <message>
        <source>读回偏移 %1</source>
        <translation>offset read back: %1</translation>
    </message>
    <message>
        <source>合格: 平均值 %1 与参考值 %2 相差 %3, 在容差 %4 以内</source>
        <translation>passed: mean %1 is off the reference %2 by %3, within the tolerance %4</translation>
    </message>
    <message>
        <source>读数不稳定: 极差 %1 超过 %2, 请待温度稳定后再校准</source>
        <translation>readings unstable: spread %1 above %2; let the temperature settle and calibrate again</translation>
    </message>
    <message>
        <source>传感器开路, 无法校准</source>
        <translation>the sensor is open: it cannot be calibrated</translation>
    </message>
    <message>
        <source>%1: 模块无应答</source>
        <translation>%1: no answer from the module</translation>
    </message>
    <message>
        <source>%1: 通信失败: %2</source>
        <translation>%1: the port failed: %2</translation>
    </message>
    <message>
        <source>%1: 模块拒绝: %2</source>
        <translation>%1: the module refused: %2</translation>
    </message>
    <message>
        <source>所需偏移 %1 超出模块的范围 %2 到 %3</source>
        <translation>the offset needed, %1, is outside the module&apos;s range %2 to %3</translation>
    </message>
    <message>
        <source>读回偏移 %1, 与写入的 %2 不符</source>
        <translation>the module reads back offset %1, not the %2 written</translation>
    </message>
    <message>
        <source>不合格: 平均值 %1 与参考值 %2 相差 %3, 超出容差 %4</source>
        <translation>failed: mean %1 is off the reference %2 by %3, beyond the tolerance %4</translation>
    </message>
    <message>
        <source>%1 合格: 偏移 %2 → %3, 平均值 %4 → %5</source>
        <translation>%1 passed: offset %2 -&gt; %3, mean %4 -&gt; %5</translation>
    </message>
    <message>
        <source>%1 不合格: 偏移 %2 → %3, 平均值 %4 → %5; %6</source>
        <translation>%1 failed: offset %2 -&gt; %3, mean %4 -&gt; %5; %6</translation>
    </message>
    <message>
        <source>%1 已停止, 未写入任何值: %2</source>
        <translation>%1 stopped, nothing written: %2</translation>
    </message>
    <message>
        <source>合格</source>
        <translation>passed</translation>
    </message>
    <message>
        <source>不合格</source>
        <translation>failed</translation>
    </message>
    <message>
        <source>TK52 调试记录</source>
        <translation>TK52 commissioning record</translation>
    </message>
    <message>
        <source>模块 ID</source>
        <translation>Module ID</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>站地址</source>
        <translation>Station address</translation>
    </message>
    <message>
        <source>校验位</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>传感器类型</source>
        <translation>Sensor type</translation>
    </message>
    <message>
        <source>备注</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>调试前偏移</source>
        <translation>Offset before</translation>
    </message>
    <message>
        <source>调试后偏移</source>
        <translation>Offset after</translation>
    </message>
    <message>
        <source>温度</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>配置文件</source>
        <translation>Profile</translation>
    </message>
    <message>
        <source>校准</source>
        <translation>Calibration</translation>
    </message>
    <message>
        <source>检查</source>
        <translation>Checks</translation>
    </message>
    <message>
        <source>校准前</source>
        <translation>before</translation>
    </message>
    <message>
        <source>校准后</source>
        <translation>after</translation>
    </message>
    <message>
        <source>参考值 %1, 容差 ±%2</source>
        <translation>reference %1, tolerance ±%2</translation>
    </message>
    <message>
        <source>读取模块设置</source>
        <translation>reading the module&apos;s settings</translation>
    </message>
    <message>
        <source>串口未打开!</source>
        <translation>The port is not open!</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>PT100(三线)</source>
        <translation>PT100 3W</translation>
    </message>
    <message>
        <source>PT1000(三线)</source>
        <translation>PT1000 3W</translation>
    </message>
    <message>
        <source>TK52 调试软件</source>
        <translation>TK52 Console</translation>
    </message>
    <message>
        <source>通迅口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Addr</translation>
    </message>
    <message>
        <source>复位通信参数</source>
        <translation>Reset comms</translation>
    </message>
    <message>
        <source>重启模块</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>传感器类型设置</source>
        <translation>Sensor type</translation>
    </message>
    <message>
        <source>实时温度(℃)</source>
        <translation>Temperature (℃)</translation>
    </message>
    <message>
        <source>偏移值设置</source>
        <translation>Offsets</translation>
    </message>
    <message>
        <source>站地址设置</source>
        <translation>Station address</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>模块温度</source>
        <translation>Module temperature</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>自动查找</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>读取CH1</source>
        <translation>Read CH1</translation>
    </message>
    <message>
        <source>读取CH2</source>
        <translation>Read CH2</translation>
    </message>
    <message>
        <source>读取CH3</source>
        <translation>Read CH3</translation>
    </message>
    <message>
        <source>读取CH4</source>
        <translation>Read CH4</translation>
    </message>
    <message>
        <source>读取所有</source>
        <translation>Read all</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>设置所有</source>
        <translation>Set all</translation>
    </message>
    <message>
        <source>请选择</source>
        <translation>Choose</translation>
    </message>
    <message>
        <source>在模块上电2秒内发送指令可进行波特率，校验，停止位，站地址复位成9600，8 N 1 1</source>
        <translation>Sent within 2 seconds of the module&apos;s power-up, this resets its baud rate, parity, stop bits and station address to 9600, 8 N 1, 1</translation>
    </message>
    <message>
        <source>需要配置的设备的站地址,广播用0</source>
        <translation>Station address of the device to configure; 0 to broadcast</translation>
    </message>
    <message>
        <source>设置范围为(-12.8~12.7)</source>
        <translation>Range -12.8 to 12.7</translation>
    </message>
    <message>
        <source>不支持43000</source>
        <translation>43000 is not supported</translation>
    </message>
    <message>
        <source>不支持1.5位</source>
        <translation>1.5 stop bits are not supported</translation>
    </message>
    <message>
        <source>请先关闭串口</source>
        <translation>Close the port first</translation>
    </message>
    <message>
        <source>PC端不支持1.5，可使用2.0停止位测试</source>
        <translation>The PC does not support 1.5; test with 2.0 stop bits</translation>
    </message>
    <message>
        <source>可设置为物理量或AD值显示</source>
        <translation>Can be set to show physical values or AD values</translation>
    </message>
    <message>
        <source>硬件随机编号</source>
        <translation>Hardware random number</translation>
    </message>
    <message>
        <source>TK52 热电阻型 调试软件 </source>
        <translation>TK52 RTD Console </translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>连续读取</source>
        <translation>Continuous</translation>
    </message>
    <message>
        <source>曲线</source>
        <translation>Chart</translation>
    </message>
    <message>
        <source>连续读取的间隔</source>
        <translation>Interval of continuous reading</translation>
    </message>
    <message>
        <source>按间隔连续读取四个通道的温度</source>
        <translation>Reads the four channels&apos; temperatures at the interval, again and again</translation>
    </message>
    <message>
        <source>四个通道的温度曲线</source>
        <translation>Chart of the four channels&apos; temperatures</translation>
    </message>
    <message>
        <source>正在查找 COM%1, %2 bit/s</source>
        <translation>Trying COM%1 at %2 bit/s</translation>
    </message>
    <message>
        <source>校准</source>
        <translation>Calibrate</translation>
    </message>
    <message>
        <source>保存调试记录</source>
        <translation>Save record</translation>
    </message>
    <message>
        <source>按参考温度校准一个通道的偏移</source>
        <translation>Trims a channel&apos;s offset against a reference thermometer</translation>
    </message>
    <message>
        <source>保存本模块的调试记录 (JSON, HTML, PDF)</source>
        <translation>Saves this module&apos;s commissioning record (JSON, HTML, PDF)</translation>
    </message>
</context>
<context>
    <name>Message</name>
    <message>
        <source>发送: <byte value="xd"/>
%1</source>
        <translation>Sent: <byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>接收: <byte value="xd"/>
%1</source>
        <translation>Received: <byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>无应答 (超时)</source>
        <translation>No reply (timeout)</translation>
    </message>
    <message>
        <source>模块返回异常 %1</source>
        <translation>Module exception %1</translation>
    </message>
    <message>
        <source>模块返回异常 %1: %2</source>
        <translation>Module exception %1: %2</translation>
    </message>
    <message>
        <source>应答与请求不符, 未显示</source>
        <translation>Reply does not match the request, not shown</translation>
    </message>
    <message>
        <source>应答来自站 %1, 不是所问的站, 未显示</source>
        <translation>Reply came from station %1, not the station asked, not shown</translation>
    </message>
    <message>
        <source>校验错误, 已丢弃</source>
        <translation>CRC error, discarded</translation>
    </message>
    <message>
        <source>发送前收到的多余数据, 已丢弃</source>
        <translation>Stray bytes received before the request, discarded</translation>
    </message>
    <message>
        <source>发送失败: </source>
        <translation>Send failed: </translation>
    </message>
    <message>
        <source>复位成功</source>
        <translation>Reset accepted</translation>
    </message>
    <message>
        <source>串口未打开!</source>
        <translation>The port is not open!</translation>
    </message>
    <message>
        <source>请先选择<byte value="xd"/>
</source>
        <translation>Please choose first<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>请先输入正确的数据值<byte value="xd"/>
</source>
        <translation>Please enter a valid value first<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>请先输入正确的数据值<byte value="xd"/>
%1: %2 到 %3<byte value="xd"/>
</source>
        <translation>Please enter a valid value first<byte value="xd"/>
%1: %2 to %3<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>地址须为 %1 到 %2 的整数<byte value="xd"/>
</source>
        <translation>The address must be a whole number from %1 to %2<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>未发现串口!</source>
        <translation>No serial port found!</translation>
    </message>
    <message>
        <source>打开串口 %1 失败</source>
        <translation>Opening port %1 failed</translation>
    </message>
    <message>
        <source>打开串口 %1 (%2) 失败</source>
        <translation>Opening port %1 (%2) failed</translation>
    </message>
    <message>
        <source>设备不存在</source>
        <translation>No such device</translation>
    </message>
    <message>
        <source>串口已被其他程序占用</source>
        <translation>The port is in use by another program</translation>
    </message>
    <message>
        <source>没有访问该设备的权限<byte value="xd"/>
请让系统管理员为当前用户开放该设备的读写权限</source>
        <translation>No permission to use the device<byte value="xd"/>
Ask the system administrator to give the current user read and write access to it</translation>
    </message>
    <message>
        <source>没有访问该设备的权限<byte value="xd"/>
请把当前用户加入 %1 组 (sudo usermod -aG %1 $USER), 然后重新登录</source>
        <translation>No permission to use the device<byte value="xd"/>
Add the current user to the group %1 (sudo usermod -aG %1 $USER), then log in again</translation>
    </message>
    <message>
        <source>打开失败 (错误码 %1)</source>
        <translation>Open failed (error code %1)</translation>
    </message>
    <message>
        <source>串口不支持 %1 波特率</source>
        <translation>The port does not support %1 bit/s</translation>
    </message>
    <message>
        <source>串口不接受所选的线路设置 (错误码 %1)</source>
        <translation>The port refuses the chosen line settings (error code %1)</translation>
    </message>
    <message>
        <source>本软件不支持%1波特率</source>
        <translation>This program does not support %1 bit/s</translation>
    </message>
    <message>
        <source>写超时, 只发出 %1/%2 字节</source>
        <translation>Write timed out, sent only %1/%2 bytes</translation>
    </message>
    <message>
        <source>串口已断开或已关闭</source>
        <translation>The port is disconnected or closed</translation>
    </message>
    <message>
        <source>系统拒绝写入</source>
        <translation>The system refused the write</translation>
    </message>
    <message>
        <source>写入失败 (错误码 %1)</source>
        <translation>Write failed (error code %1)</translation>
    </message>
    <message>
        <source>开始检测: COM-%1, 波特率 = %2</source>
        <translation>Trying: COM-%1, baud rate = %2</translation>
    </message>
    <message>
        <source>完成检测: COM-%1, 波特率 = %2, 通讯正常</source>
        <translation>Tried: COM-%1, baud rate = %2, answered</translation>
    </message>
    <message>
        <source>完成检测: COM-%1, 波特率 = %2, 通讯超时</source>
        <translation>Tried: COM-%1, baud rate = %2, timed out</translation>
    </message>
    <message>
        <source>收到: <byte value="xd"/>
    %1</source>
        <translation>Received: <byte value="xd"/>
    %1</translation>
    </message>
    <message>
        <source>检测完成!</source>
        <translation>Search finished!</translation>
    </message>
    <message>
        <source>功能码非法</source>
        <translation>illegal function</translation>
    </message>
    <message>
        <source>寄存器地址非法</source>
        <translation>illegal data address</translation>
    </message>
    <message>
        <source>数据值非法</source>
        <translation>illegal data value</translation>
    </message>
    <message>
        <source>设备故障</source>
        <translation>server device failure</translation>
    </message>
    <message>
        <source>确认, 处理中</source>
        <translation>acknowledge</translation>
    </message>
    <message>
        <source>设备忙</source>
        <translation>server device busy</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>网络串口服务器的主机名无法解析</source>
        <translation>Name not resolved: the serial device server&apos;s host name does not resolve</translation>
    </message>
    <message>
        <source>网络串口服务器拒绝连接</source>
        <translation>Connection refused by the serial device server</translation>
    </message>
    <message>
        <source>网络串口服务器在连接时限内没有应答</source>
        <translation>No answer from the serial device server within the connect time-out</translation>
    </message>
    <message>
        <source>网络串口服务器拒绝了所选的线路设置</source>
        <translation>The serial device server refused the line setting</translation>
    </message>
    <message>
        <source>网络串口服务器在连接时限内没有确认线路设置</source>
        <translation>The serial device server did not confirm the line settings within the connect time-out</translation>
    </message>
    <message>
        <source>与网络串口服务器的连接已断开</source>
        <translation>Connection to the serial device server dropped</translation>
    </message>
    <message>
        <source>设置无法保存: 下次启动时不会记住所选的串口和波特率</source>
        <translation>The settings cannot be saved: the chosen port and rate will not be remembered next time</translation>
    </message>
    <message>
        <source>这是一个目录, 不是串口</source>
        <translation>It is a directory, not a serial port</translation>
    </message>
    <message>
        <source>这是一个文件, 不是串口</source>
        <translation>It is a file, not a serial port</translation>
    </message>
    <message>
        <source>这是一个管道, 不是串口</source>
        <translation>It is a pipe, not a serial port</translation>
    </message>
    <message>
        <source>这是一个套接字, 不是串口</source>
        <translation>It is a socket, not a serial port</translation>
    </message>
    <message>
        <source>这是其他类型的设备, 不是串口</source>
        <translation>It is a device of another kind, not a serial port</translation>
    </message>
</context>
<context>
    <name>Monitor</name>
    <message>
        <source>本软件不支持43000波特率<byte value="xd"/>
自动查找功能只能接一个设备<byte value="xd"/>
8种热电偶类型可选择，<byte value="xd"/>
正负温测量，温度精确到一位小数点<byte value="xd"/>
</source>
        <translation>This program does not support 43000 bit/s<byte value="xd"/>
The search works with one device on the line only<byte value="xd"/>
8 thermocouple types to choose from,<byte value="xd"/>
measures above and below zero, to a tenth of a degree<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>[已清除较早的 %1 行]</source>
        <translation>[%1 earlier lines cleared]</translation>
    </message>
</context>
<context>
    <name>Splash</name>
    <message>
        <source>TK52 温度变送模块调试软件 Veltrano</source>
        <translation>TK52 Temperature Transmitter Console Veltrano</translation>
    </message>
    <message>
        <source>版权信息</source>
        <translation>Copyright</translation>
    </message>
    <message>
        <source>四通道温度变送模块</source>
        <translation>Four-channel transmitter module</translation>
    </message>
    <message>
        <source>温度变送模块调试软件</source>
        <translation>Transmitter Console</translation>
    </message>
</context>
<context>
    <name>TrendWindow</name>
    <message>
        <source>1 分钟</source>
        <translation>1 min</translation>
    </message>
    <message>
        <source>10 分钟</source>
        <translation>10 min</translation>
    </message>
    <message>
        <source>1 小时</source>
        <translation>1 h</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>最新</source>
        <translation>Latest</translation>
    </message>
    <message>
        <source>最小</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>最大</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>平均</source>
        <translation>Mean</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>No reply</translation>
    </message>
    <message>
        <source>记录到文件…</source>
        <translation>Log to file…</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Stop logging</translation>
    </message>
    <message>
        <source>曲线</source>
        <translation>Chart</translation>
    </message>
    <message>
        <source>导出CSV…</source>
        <translation>Export CSV…</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>温度 (℃)</source>
        <translation>Temperature (℃)</translation>
    </message>
    <message>
        <source>显示范围:</source>
        <translation>Show:</translation>
    </message>
    <message>
        <source>正在记录到 %1 (%2 行)</source>
        <translation>Logging to %1 (%2 rows)</translation>
    </message>
    <message>
        <source>已停止记录: %1 (%2 行)</source>
        <translation>Logging stopped: %1 (%2 rows)</translation>
    </message>
    <message>
        <source>记录到文件</source>
        <translation>Log to file</translation>
    </message>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>已导出 %1 条读数到 %2</source>
        <translation>Exported %1 readings to %2</translation>
    </message>
    <message>
        <source>CSV (*.csv);;所有文件 (*)</source>
        <translation>CSV (*.csv);;All files (*)</translation>
    </message>
    <message>
        <source>四个通道的温度曲线</source>
        <translation>Chart of the four channels&apos; temperatures</translation>
    </message>
    <message>
        <source>各通道的最新值, 最小值, 最大值, 平均值和次数</source>
        <translation>Latest, lowest, highest and mean value and counts of each channel</translation>
    </message>
</context>
</TS>
