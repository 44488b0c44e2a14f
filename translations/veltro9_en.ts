<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CurveForm</name>
    <message>
        <source>保存曲线数据</source>
        <translation>Save curve data</translation>
    </message>
    <message>
        <source>保存曲线图片</source>
        <translation>Save curve picture</translation>
    </message>
    <message>
        <source>速度(RPM)</source>
        <translation>Speed (RPM)</translation>
    </message>
    <message>
        <source>电流(A)</source>
        <translation>Current (A)</translation>
    </message>
    <message>
        <source>负载率(%)</source>
        <translation>Load (%)</translation>
    </message>
    <message>
        <source>母线电压(V)</source>
        <translation>Bus voltage (V)</translation>
    </message>
    <message>
        <source>温度(℃)</source>
        <translation>Temperature (℃)</translation>
    </message>
    <message>
        <source>30 秒</source>
        <translation>30 s</translation>
    </message>
    <message>
        <source>2 分钟</source>
        <translation>2 min</translation>
    </message>
    <message>
        <source>10 分钟</source>
        <translation>10 min</translation>
    </message>
    <message>
        <source>实时曲线</source>
        <translation>Live curves</translation>
    </message>
    <message>
        <source>时间范围：</source>
        <translation>Time span:</translation>
    </message>
    <message>
        <source>读取频率：</source>
        <translation>Read rate:</translation>
    </message>
    <message>
        <source> 次/秒</source>
        <translation> reads/s</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>保存 CSV</source>
        <translation>Save CSV</translation>
    </message>
    <message>
        <source>保存图片</source>
        <translation>Save image</translation>
    </message>
    <message>
        <source>时间(s)</source>
        <translation>Time (s)</translation>
    </message>
    <message>
        <source>读数受串口适配器限制而不是线路：每次往返比线路所需多 %1 ms（USB 适配器的延迟定时器，或驱动器应答慢）。</source>
        <translation>Readings are limited by the serial adapter, not the line: each round trip takes %1 ms more than the line needs (a USB adapter&apos;s latency timer, or a driver slow to answer).</translation>
    </message>
    <message>
        <source>无数据 %1 秒</source>
        <translation>no data for %1 s</translation>
    </message>
    <message>
        <source>%1 次/秒超出最大值，已设为 %2 次/秒。</source>
        <translation>%1 reads/s is more than the maximum; set to %2 reads/s.</translation>
    </message>
    <message>
        <source>%1 次/秒超出波特率 %2 的能力，已限制为 %3 次/秒。</source>
        <translation>%1 reads/s is more than %2 baud can carry; limited to %3 reads/s.</translation>
    </message>
    <message>
        <source>%1 次/秒超出未知波特率的能力，已限制为 %2 次/秒。</source>
        <translation>%1 reads/s is more than the line&apos;s unknown baud rate can carry; limited to %2 reads/s.</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>PNG 图片 (*.png)</source>
        <translation>PNG images (*.png)</translation>
    </message>
    <message>
        <source>目标速度(RPM)</source>
        <translation>Speed target (RPM)</translation>
    </message>
    <message>
        <source>时刻</source>
        <translation>Local time</translation>
    </message>
    <message>
        <source>实时曲线，%1，%2</source>
        <translation>Live curves, %1, %2</translation>
    </message>
    <message>
        <source>单击曲线放置光标，再次单击放置第二个光标。</source>
        <translation>Click the chart to place a cursor; click again for a second one.</translation>
    </message>
</context>
<context>
    <name>Fields</name>
    <message>
        <source>额定电流(A)</source>
        <translation>Rated current (A)</translation>
    </message>
    <message>
        <source>最大转速(RPM)</source>
        <translation>Maximum speed (RPM)</translation>
    </message>
    <message>
        <source>最小转速(RPM)</source>
        <translation>Minimum speed (RPM)</translation>
    </message>
    <message>
        <source>电机极对数(对)</source>
        <translation>Motor pole pairs</translation>
    </message>
    <message>
        <source>电机相序数据</source>
        <translation>Motor phase sequence</translation>
    </message>
    <message>
        <source>电机学习状态</source>
        <translation>Motor learned</translation>
    </message>
    <message>
        <source>无感启动负载</source>
        <translation>Sensorless start load</translation>
    </message>
    <message>
        <source>闭环加速加速度(RPM/S)</source>
        <translation>Closed-loop acceleration (RPM/S)</translation>
    </message>
    <message>
        <source>闭环减速加速度(RPM/S)</source>
        <translation>Closed-loop deceleration (RPM/S)</translation>
    </message>
    <message>
        <source>开环加速加速度(%/S)</source>
        <translation>Open-loop acceleration (%/S)</translation>
    </message>
    <message>
        <source>开环减速加速度(%/S)</source>
        <translation>Open-loop deceleration (%/S)</translation>
    </message>
    <message>
        <source>停机模式</source>
        <translation>Stop mode</translation>
    </message>
    <message>
        <source>自动换向模式</source>
        <translation>Automatic reversing mode</translation>
    </message>
    <message>
        <source>停机锁相电流(A)</source>
        <translation>Holding current at stop (A)</translation>
    </message>
    <message>
        <source>堵转停机时间(毫秒)</source>
        <translation>Stall stop time (ms)</translation>
    </message>
    <message>
        <source>过流关闭电流(A)</source>
        <translation>Overcurrent shutdown current (A)</translation>
    </message>
    <message>
        <source>内部有效电压上限(mV)</source>
        <translation>Internal voltage range, upper bound (mV)</translation>
    </message>
    <message>
        <source>内部有效电压下限(mV)</source>
        <translation>Internal voltage range, lower bound (mV)</translation>
    </message>
    <message>
        <source>外部有效电压上限(mV)</source>
        <translation>External voltage range, upper bound (mV)</translation>
    </message>
    <message>
        <source>外部有效电压下限(mV)</source>
        <translation>External voltage range, lower bound (mV)</translation>
    </message>
    <message>
        <source>工作电压上限(V)</source>
        <translation>Supply voltage, upper bound (V)</translation>
    </message>
    <message>
        <source>工作电压下限(V)</source>
        <translation>Supply voltage, lower bound (V)</translation>
    </message>
    <message>
        <source>工作电压异常报警</source>
        <translation>Supply voltage alarm</translation>
    </message>
    <message>
        <source>速度 PID 参数 Kp</source>
        <translation>Speed PID Kp</translation>
    </message>
    <message>
        <source>速度 PID 参数 Ki</source>
        <translation>Speed PID Ki</translation>
    </message>
    <message>
        <source>速度 PID 参数 Kd</source>
        <translation>Speed PID Kd</translation>
    </message>
    <message>
        <source>485通信中断制动时间(秒)</source>
        <translation>RS-485 link loss braking time (s)</translation>
    </message>
    <message>
        <source>设备地址</source>
        <translation>Device address</translation>
    </message>
    <message>
        <source>串口波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>检验方式</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>CAN模式</source>
        <translation>CAN mode</translation>
    </message>
    <message>
        <source>CAN节点ID</source>
        <translation>CAN node ID</translation>
    </message>
    <message>
        <source>CAN波特率</source>
        <translation>CAN bit rate</translation>
    </message>
    <message>
        <source>CANopen启动模式</source>
        <translation>CANopen start mode</translation>
    </message>
    <message>
        <source>心跳时间(mS)</source>
        <translation>Heartbeat time (ms)</translation>
    </message>
    <message>
        <source>CAN通信中断制动时间(秒)</source>
        <translation>CAN link loss braking time (s)</translation>
    </message>
    <message>
        <source>控制目标</source>
        <translation>Target</translation>
    </message>
    <message>
        <source>设备标识号</source>
        <translation>Device ID</translation>
    </message>
    <message>
        <source>固件版本</source>
        <translation>Firmware</translation>
    </message>
    <message>
        <source>最大电流</source>
        <translation>Max current</translation>
    </message>
    <message>
        <source>电流</source>
        <translation>Current</translation>
    </message>
    <message>
        <source>速度</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>异常状态</source>
        <translation>Fault</translation>
    </message>
    <message>
        <source>内部电压</source>
        <translation>Internal voltage</translation>
    </message>
    <message>
        <source>外部电压</source>
        <translation>External voltage</translation>
    </message>
    <message>
        <source>SQ1 电平</source>
        <translation>SQ1 level</translation>
    </message>
    <message>
        <source>SQ2 电平</source>
        <translation>SQ2 level</translation>
    </message>
    <message>
        <source>使能电平</source>
        <translation>Enable level</translation>
    </message>
    <message>
        <source>刹车电平</source>
        <translation>Brake level</translation>
    </message>
    <message>
        <source>方向电平</source>
        <translation>Direction level</translation>
    </message>
    <message>
        <source>控制模式</source>
        <translation>Control mode</translation>
    </message>
    <message>
        <source>负载率</source>
        <translation>Load</translation>
    </message>
    <message>
        <source>输入PWM</source>
        <translation>Input PWM</translation>
    </message>
    <message>
        <source>电压</source>
        <translation>Supply voltage</translation>
    </message>
    <message>
        <source>温度</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>对</source>
        <translation>pairs</translation>
    </message>
    <message>
        <source>毫秒</source>
        <translation>ms</translation>
    </message>
    <message>
        <source>秒</source>
        <translation>s</translation>
    </message>
    <message>
        <source>未学习</source>
        <translation>No</translation>
    </message>
    <message>
        <source>已学习</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>轻载</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>中载</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>重载</source>
        <translation>Heavy</translation>
    </message>
    <message>
        <source>小惯性负载</source>
        <translation>Low inertia</translation>
    </message>
    <message>
        <source>大惯性负载</source>
        <translation>High inertia</translation>
    </message>
    <message>
        <source>正常停止</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>紧急停止</source>
        <translation>Emergency</translation>
    </message>
    <message>
        <source>自由停止</source>
        <translation>Coast</translation>
    </message>
    <message>
        <source>正常换向</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>急停换向</source>
        <translation>Quick stop</translation>
    </message>
    <message>
        <source>无+1停止位</source>
        <translation>N, 1 stop</translation>
    </message>
    <message>
        <source>偶+1停止位</source>
        <translation>E, 1 stop</translation>
    </message>
    <message>
        <source>奇+1停止位</source>
        <translation>O, 1 stop</translation>
    </message>
    <message>
        <source>无+2停止位</source>
        <translation>N, 2 stop</translation>
    </message>
    <message>
        <source>预启动</source>
        <translation>Pre-start</translation>
    </message>
    <message>
        <source>自启动</source>
        <translation>Auto start</translation>
    </message>
</context>
<context>
    <name>FileReasons</name>
    <message>
        <source>不是普通文件</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>文件大于 %1 字节</source>
        <translation>the file is larger than %1 bytes</translation>
    </message>
    <message>
        <source>文件含有零字节，不是本程序能读的文本（可能是没有字节顺序标记的 UTF-16？）</source>
        <translation>it holds zero bytes: no text this program reads (UTF-16 without a byte order mark?)</translation>
    </message>
    <message>
        <source>文件开头是 UTF-16 标记，内容却不是 UTF-16 文本</source>
        <translation>it begins as UTF-16 text but is none</translation>
    </message>
    <message>
        <source>无法在其文件夹“%1”中新建文件（%2）</source>
        <translation>no file can be made in its folder &apos;%1&apos; (%2)</translation>
    </message>
    <message>
        <source>无法在其文件夹“%1”中为它做副本（%2）</source>
        <translation>no copy of it can be made in its folder &apos;%1&apos; (%2)</translation>
    </message>
    <message>
        <source>无法保留它的所有者和组（%1）</source>
        <translation>its owner and group cannot be kept (%1)</translation>
    </message>
    <message>
        <source>%1；它原来的内容保存在“%2”</source>
        <translation>%1; what it held is kept in &apos;%2&apos;</translation>
    </message>
    <message>
        <source>[%1] %2 无法写成文件中的一行</source>
        <translation>[%1] %2 does not fit on one line of the file</translation>
    </message>
    <message>
        <source>权限不够</source>
        <translation>Permission denied</translation>
    </message>
    <message>
        <source>不允许的操作</source>
        <translation>Operation not permitted</translation>
    </message>
    <message>
        <source>设备上没有空间</source>
        <translation>No space left on device</translation>
    </message>
    <message>
        <source>超出磁盘配额</source>
        <translation>Disk quota exceeded</translation>
    </message>
    <message>
        <source>只读文件系统</source>
        <translation>Read-only file system</translation>
    </message>
    <message>
        <source>没有那个文件或目录</source>
        <translation>No such file or directory</translation>
    </message>
    <message>
        <source>是一个目录</source>
        <translation>Is a directory</translation>
    </message>
    <message>
        <source>不是目录</source>
        <translation>Not a directory</translation>
    </message>
    <message>
        <source>文件名过长</source>
        <translation>File name too long</translation>
    </message>
    <message>
        <source>符号链接的层数过多</source>
        <translation>Too many levels of symbolic links</translation>
    </message>
    <message>
        <source>输入/输出错误</source>
        <translation>Input/output error</translation>
    </message>
    <message>
        <source>拒绝访问</source>
        <translation>Access is denied</translation>
    </message>
    <message>
        <source>磁盘空间不足</source>
        <translation>There is not enough space on the disk</translation>
    </message>
    <message>
        <source>系统找不到指定的文件</source>
        <translation>The system cannot find the file specified</translation>
    </message>
    <message>
        <source>系统找不到指定的路径</source>
        <translation>The system cannot find the path specified</translation>
    </message>
    <message>
        <source>已有的文件 %1 不可写</source>
        <translation>Existing file %1 is not writable</translation>
    </message>
    <message>
        <source>未知错误</source>
        <translation>Unknown error</translation>
    </message>
</context>
<context>
    <name>LiveStatus</name>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>堵转停机</source>
        <translation>Stall stop</translation>
    </message>
    <message>
        <source>未学习</source>
        <translation>Not learned</translation>
    </message>
    <message>
        <source>相位异常</source>
        <translation>Phase fault</translation>
    </message>
    <message>
        <source>相电流过流</source>
        <translation variants="yes">
            <lengthvariant>Phase overcurrent</lengthvariant>
            <lengthvariant>Phase overcurr.</lengthvariant>
        </translation>
    </message>
    <message>
        <source>母线过流</source>
        <translation>Bus overcurrent</translation>
    </message>
    <message>
        <source>电压过高</source>
        <translation variants="yes">
            <lengthvariant>Voltage too high</lengthvariant>
            <lengthvariant>Voltage high</lengthvariant>
        </translation>
    </message>
    <message>
        <source>电压过低</source>
        <translation>Voltage too low</translation>
    </message>
    <message>
        <source>相序学习异常</source>
        <translation variants="yes">
            <lengthvariant>Phase learning failed</lengthvariant>
            <lengthvariant>Learning failed</lengthvariant>
        </translation>
    </message>
    <message>
        <source>过载异常</source>
        <translation>Overload</translation>
    </message>
    <message>
        <source>485 中断</source>
        <translation>RS-485 link lost</translation>
    </message>
    <message>
        <source>CAN 中断</source>
        <translation>CAN link lost</translation>
    </message>
    <message>
        <source>母线过压</source>
        <translation>Bus overvoltage</translation>
    </message>
    <message>
        <source>温度过高</source>
        <translation>Overheated</translation>
    </message>
    <message>
        <source>启动失败</source>
        <translation>Start failed</translation>
    </message>
    <message>
        <source>相电流异常</source>
        <translation variants="yes">
            <lengthvariant>Phase current fault</lengthvariant>
            <lengthvariant>Phase curr. fault</lengthvariant>
            <lengthvariant>Phase I fault</lengthvariant>
        </translation>
    </message>
    <message>
        <source>未知异常</source>
        <translation>Unknown fault</translation>
    </message>
    <message>
        <source>无感通讯开环</source>
        <translation variants="yes">
            <lengthvariant>Sensorless, bus, open loop</lengthvariant>
            <lengthvariant>SL, bus, OL</lengthvariant>
            <lengthvariant>SL bus OL</lengthvariant>
        </translation>
    </message>
    <message>
        <source>无感内部开环</source>
        <translation variants="yes">
            <lengthvariant>Sensorless, internal, open loop</lengthvariant>
            <lengthvariant>SL, int., OL</lengthvariant>
            <lengthvariant>SL int. OL</lengthvariant>
        </translation>
    </message>
    <message>
        <source>无感模拟量开环</source>
        <translation variants="yes">
            <lengthvariant>Sensorless, analog, open loop</lengthvariant>
            <lengthvariant>SL, analog, OL</lengthvariant>
            <lengthvariant>SL analog OL</lengthvariant>
        </translation>
    </message>
    <message>
        <source>无感PWM开环</source>
        <translation variants="yes">
            <lengthvariant>Sensorless, PWM, open loop</lengthvariant>
            <lengthvariant>SL, PWM, OL</lengthvariant>
            <lengthvariant>SL PWM OL</lengthvariant>
        </translation>
    </message>
    <message>
        <source>无感航模开环</source>
        <translation variants="yes">
            <lengthvariant>Sensorless, RC, open loop</lengthvariant>
            <lengthvariant>SL, RC, OL</lengthvariant>
            <lengthvariant>SL RC OL</lengthvariant>
        </translation>
    </message>
    <message>
        <source>无感摇杆开环</source>
        <translation variants="yes">
            <lengthvariant>Sensorless, joystick, open loop</lengthvariant>
            <lengthvariant>SL, stick, OL</lengthvariant>
            <lengthvariant>SL stick OL</lengthvariant>
        </translation>
    </message>
    <message>
        <source>未知模式</source>
        <translation variants="yes">
            <lengthvariant>Unknown mode</lengthvariant>
            <lengthvariant>Unknown</lengthvariant>
        </translation>
    </message>
    <message>
        <source>相序学习</source>
        <translation>Phase learning</translation>
    </message>
    <message>
        <source>无感通讯闭环</source>
        <translation variants="yes">
            <lengthvariant>Sensorless, bus, closed loop</lengthvariant>
            <lengthvariant>SL, bus, CL</lengthvariant>
            <lengthvariant>SL bus CL</lengthvariant>
        </translation>
    </message>
    <message>
        <source>无感内部闭环</source>
        <translation variants="yes">
            <lengthvariant>Sensorless, internal, closed loop</lengthvariant>
            <lengthvariant>SL, int., CL</lengthvariant>
            <lengthvariant>SL int. CL</lengthvariant>
        </translation>
    </message>
    <message>
        <source>无感模拟量闭环</source>
        <translation variants="yes">
            <lengthvariant>Sensorless, analog, closed loop</lengthvariant>
            <lengthvariant>SL, analog, CL</lengthvariant>
            <lengthvariant>SL analog CL</lengthvariant>
        </translation>
    </message>
    <message>
        <source>无感PWM闭环</source>
        <translation variants="yes">
            <lengthvariant>Sensorless, PWM, closed loop</lengthvariant>
            <lengthvariant>SL, PWM, CL</lengthvariant>
            <lengthvariant>SL PWM CL</lengthvariant>
        </translation>
    </message>
    <message>
        <source>无感航模闭环</source>
        <translation variants="yes">
            <lengthvariant>Sensorless, RC, closed loop</lengthvariant>
            <lengthvariant>SL, RC, CL</lengthvariant>
            <lengthvariant>SL RC CL</lengthvariant>
        </translation>
    </message>
    <message>
        <source>无感摇杆闭环</source>
        <translation variants="yes">
            <lengthvariant>Sensorless, joystick, closed loop</lengthvariant>
            <lengthvariant>SL, stick, CL</lengthvariant>
            <lengthvariant>SL stick CL</lengthvariant>
        </translation>
    </message>
    <message>
        <source>有感通讯开环</source>
        <translation variants="yes">
            <lengthvariant>Hall sensor, bus, open loop</lengthvariant>
            <lengthvariant>Hall, bus, OL</lengthvariant>
            <lengthvariant>Hall bus OL</lengthvariant>
        </translation>
    </message>
    <message>
        <source>有感内部开环</source>
        <translation variants="yes">
            <lengthvariant>Hall sensor, internal, open loop</lengthvariant>
            <lengthvariant>Hall, int., OL</lengthvariant>
            <lengthvariant>Hall int. OL</lengthvariant>
        </translation>
    </message>
    <message>
        <source>有感模拟量开环</source>
        <translation variants="yes">
            <lengthvariant>Hall sensor, analog, open loop</lengthvariant>
            <lengthvariant>Hall, analog, OL</lengthvariant>
            <lengthvariant>Hall analog OL</lengthvariant>
        </translation>
    </message>
    <message>
        <source>有感PWM开环</source>
        <translation variants="yes">
            <lengthvariant>Hall sensor, PWM, open loop</lengthvariant>
            <lengthvariant>Hall, PWM, OL</lengthvariant>
            <lengthvariant>Hall PWM OL</lengthvariant>
        </translation>
    </message>
    <message>
        <source>有感航模开环</source>
        <translation variants="yes">
            <lengthvariant>Hall sensor, RC, open loop</lengthvariant>
            <lengthvariant>Hall, RC, OL</lengthvariant>
            <lengthvariant>Hall RC OL</lengthvariant>
        </translation>
    </message>
    <message>
        <source>有感摇杆开环</source>
        <translation variants="yes">
            <lengthvariant>Hall sensor, joystick, open loop</lengthvariant>
            <lengthvariant>Hall, stick, OL</lengthvariant>
            <lengthvariant>Hall stick OL</lengthvariant>
        </translation>
    </message>
    <message>
        <source>有感通讯闭环</source>
        <translation variants="yes">
            <lengthvariant>Hall sensor, bus, closed loop</lengthvariant>
            <lengthvariant>Hall, bus, CL</lengthvariant>
            <lengthvariant>Hall bus CL</lengthvariant>
        </translation>
    </message>
    <message>
        <source>有感内部闭环</source>
        <translation variants="yes">
            <lengthvariant>Hall sensor, internal, closed loop</lengthvariant>
            <lengthvariant>Hall, int., CL</lengthvariant>
            <lengthvariant>Hall int. CL</lengthvariant>
        </translation>
    </message>
    <message>
        <source>有感模拟量闭环</source>
        <translation variants="yes">
            <lengthvariant>Hall sensor, analog, closed loop</lengthvariant>
            <lengthvariant>Hall, analog, CL</lengthvariant>
            <lengthvariant>Hall analog CL</lengthvariant>
        </translation>
    </message>
    <message>
        <source>有感PWM闭环</source>
        <translation variants="yes">
            <lengthvariant>Hall sensor, PWM, closed loop</lengthvariant>
            <lengthvariant>Hall, PWM, CL</lengthvariant>
            <lengthvariant>Hall PWM CL</lengthvariant>
        </translation>
    </message>
    <message>
        <source>有感航模闭环</source>
        <translation variants="yes">
            <lengthvariant>Hall sensor, RC, closed loop</lengthvariant>
            <lengthvariant>Hall, RC, CL</lengthvariant>
            <lengthvariant>Hall RC CL</lengthvariant>
        </translation>
    </message>
    <message>
        <source>有感摇杆闭环</source>
        <translation variants="yes">
            <lengthvariant>Hall sensor, joystick, closed loop</lengthvariant>
            <lengthvariant>Hall, stick, CL</lengthvariant>
            <lengthvariant>Hall stick CL</lengthvariant>
        </translation>
    </message>
    <message>
        <source>高</source>
        <translation>High</translation>
    </message>
    <message>
        <source>低</source>
        <translation>Low</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>串口打开失败，请检查串口是否存在或已经被占用！</source>
        <translation>Cannot open the serial port. Check that it exists and that no other program is using it.</translation>
    </message>
    <message>
        <source>串口参数设置失败！</source>
        <translation>Cannot set the serial port&apos;s baud rate and parity.</translation>
    </message>
    <message>
        <source>串口超时设置失败！</source>
        <translation>Cannot set the serial port&apos;s time-outs.</translation>
    </message>
    <message>
        <source>串口接收设置失败！</source>
        <translation>Cannot set up receiving on the serial port.</translation>
    </message>
    <message>
        <source>串口关闭失败！</source>
        <translation>Cannot close the serial port.</translation>
    </message>
    <message>
        <source>线程创建失败！</source>
        <translation>Cannot start the worker thread.</translation>
    </message>
    <message>
        <source>串口未打开！</source>
        <translation>The serial port is not open.</translation>
    </message>
    <message>
        <source>设置成功！</source>
        <translation>Parameters written.</translation>
    </message>
    <message>
        <source>通信超时！</source>
        <translation>No answer from the driver (time-out).</translation>
    </message>
    <message>
        <source>通信中断</source>
        <translation>Link lost</translation>
    </message>
    <message>
        <source>通信数据检测错误！</source>
        <translation>A reply failed its checksum (CRC error).</translation>
    </message>
    <message>
        <source>通信数据长度错误！</source>
        <translation>A reply did not carry the registers asked for (wrong length).</translation>
    </message>
    <message>
        <source>设备回复错误！</source>
        <translation>The driver&apos;s reply is not what was asked for.</translation>
    </message>
    <message>
        <source>参数加载失败！</source>
        <translation>Cannot load the parameters.</translation>
    </message>
    <message>
        <source>参数加载成功！</source>
        <translation>Parameters loaded.</translation>
    </message>
    <message>
        <source>参数备份失败！</source>
        <translation>Cannot save the backup.</translation>
    </message>
    <message>
        <source>参数备份成功！</source>
        <translation>Backup saved.</translation>
    </message>
    <message>
        <source>串口适配器把发出的请求也送回接收端（半双工 RS-485 适配器的接收未关闭）；回显已跳过，通讯照常进行。</source>
        <translation>The serial adapter gives back every request it sends (a half-duplex RS-485 adapter whose receiver stays on); the echo is skipped and the link works as usual.</translation>
    </message>
    <message>
        <source>以下页面尚未从驱动器读取，也不是从备份文件加载的：%1。
先读取这些页面再保存备份吗？</source>
        <translation>These pages have been neither read from the driver nor loaded from a backup file: %1.
Read them first, then save the backup?</translation>
    </message>
    <message>
        <source>以下页面尚未从驱动器读取，也不是从备份文件加载的：%1。
串口未打开，无法读取。仍按页面上现有的内容保存备份吗？</source>
        <translation>These pages have been neither read from the driver nor loaded from a backup file: %1.
The serial port is closed, so they cannot be read. Save the backup with what the pages show now?</translation>
    </message>
    <message>
        <source>警告：</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>提示：</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>打开串口</source>
        <translation>Open port</translation>
    </message>
    <message>
        <source>关闭串口</source>
        <translation>Close port</translation>
    </message>
    <message>
        <source>参数加载失败：文件太大（超过64KB），不是参数备份文件！</source>
        <translation>Cannot load the parameters: the file is too large (over 64 KB) to be a parameter backup.</translation>
    </message>
    <message>
        <source>参数加载失败：不是参数备份文件！</source>
        <translation>Cannot load the parameters: not a parameter backup file.</translation>
    </message>
    <message>
        <source>参数加载失败：以下参数的值驱动器不接受：
%1</source>
        <translation>Parameter loading failed: the driver does not take these values:
%1</translation>
    </message>
    <message>
        <source>参数加载失败：无法读取文件：%1！</source>
        <translation>Cannot load the parameters: cannot read the file: %1.</translation>
    </message>
    <message>
        <source>无法写入文件“%1”：%2</source>
        <translation>Cannot write the file &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>备份文件缺少以下参数：
%1
这些参数将保持不变。是否加载其余参数？</source>
        <translation>The backup file lacks these parameters:
%1
They will stay as they are. Load the other parameters?</translation>
    </message>
    <message>
        <source>全部参数写入成功，回读一致！</source>
        <translation>All parameters written and read back unchanged.</translation>
    </message>
    <message>
        <source>全部参数已写入，但以下页面回读与写入不同：%1！</source>
        <translation>All parameters written, but the read-back differs on: %1.</translation>
    </message>
    <message>
        <source>备份文件的通讯设置与驱动器不同：%1。
是否一并写入驱动器？选“否”则保留驱动器自己的地址、串口设置和CAN节点号。</source>
        <translation>The backup file&apos;s link settings differ from the driver&apos;s: %1.
Write them to the driver too? “No” keeps the driver&apos;s own address, line settings and CAN node id.</translation>
    </message>
    <message>
        <source>地址 %1 → %2</source>
        <translation>address %1 → %2</translation>
    </message>
    <message>
        <source>波特率 %1 → %2</source>
        <translation>baud rate %1 → %2</translation>
    </message>
    <message>
        <source>校验方式 %1 → %2</source>
        <translation>parity %1 → %2</translation>
    </message>
    <message>
        <source>CAN节点号 %1 → %2</source>
        <translation>CAN node id %1 → %2</translation>
    </message>
    <message>
        <source>地址 %1 已有设备应答，驱动器的地址未改变</source>
        <translation>a device already answers at address %1; the driver&apos;s address was not changed</translation>
    </message>
    <message>
        <source>地址 %1 不在 1 到 247 之间，驱动器的地址未改变</source>
        <translation>address %1 is not from 1 to 247; the driver&apos;s address was not changed</translation>
    </message>
    <message>
        <source>已改变驱动器的通讯设置：%1。</source>
        <translation>The driver&apos;s link settings changed: %1.</translation>
    </message>
    <message>
        <source>485通讯参数已改变驱动器的地址或串口设置，未回读。</source>
        <translation>The RS-485 parameters moved the driver to another address or line setting; they were not read back.</translation>
    </message>
    <message>
        <source>写入全部参数已中止（%1）。
已写入：%2
未写入：%3</source>
        <translation>Writing all parameters stopped (%1).
Written: %2
Not written: %3</translation>
    </message>
    <message>
        <source>通信超时</source>
        <translation>no answer from the driver</translation>
    </message>
    <message>
        <source>设备回复错误</source>
        <translation>the driver&apos;s reply is not what was asked for</translation>
    </message>
    <message>
        <source>通信数据检测错误</source>
        <translation>a reply failed its checksum</translation>
    </message>
    <message>
        <source>通信数据长度错误</source>
        <translation>a reply did not carry the registers asked for</translation>
    </message>
    <message>
        <source>串口已关闭</source>
        <translation>serial port closed</translation>
    </message>
    <message>
        <source>设备地址为0（广播）时无法回读，不能写入全部参数！</source>
        <translation>Device address 0 (broadcast) gets no replies to read back: all parameters cannot be written.</translation>
    </message>
    <message>
        <source>无</source>
        <translation>none</translation>
    </message>
    <message>
        <source>%1：“%2”不是整数，请输入整数，例如 %3</source>
        <translation>%1: &quot;%2&quot; is not a whole number; enter one, for example %3</translation>
    </message>
    <message>
        <source>%1：“%2”不是数字，请输入数字，例如 %3</source>
        <translation>%1: &quot;%2&quot; is not a number; enter one, for example %3</translation>
    </message>
    <message>
        <source>%1：“%2”数值太大，无法发送，例如 %3</source>
        <translation>%1: &quot;%2&quot; is too large to send; enter for example %3</translation>
    </message>
    <message>
        <source>%1：“%2”不是六个不同的数字，请输入六个不同的数字，例如 %3</source>
        <translation>%1: &quot;%2&quot; is not six different digits; enter six, for example %3</translation>
    </message>
    <message>
        <source>取消连接</source>
        <translation>Cancel connecting</translation>
    </message>
    <message>
        <source>电机正在运行。关闭前停止电机？</source>
        <translation>The motor is running. Stop it before closing?</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>保持运行</source>
        <translation>Leave running</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>驱动器的485通信中断制动时间为0（关闭）：本程序中断后电机会继续运行。是否为本次连接设置1秒？关闭串口时恢复原值。</source>
        <translation>The driver&apos;s RS-485 link-loss stop is 0 (off): if this program stops talking to it, the motor keeps turning. Set it to 1 s for this connection? The driver&apos;s own value is put back when the port closes.</translation>
    </message>
    <message>
        <source>设置1秒</source>
        <translation>Set 1 s</translation>
    </message>
    <message>
        <source>不设置</source>
        <translation>Not now</translation>
    </message>
    <message>
        <source>不再询问</source>
        <translation>Don&apos;t ask again</translation>
    </message>
    <message>
        <source>上次运行未完成，驱动器上留有改动：
%1
是否写回原值？</source>
        <translation>The last run did not finish and left a driver changed:
%1
Put the words back?</translation>
    </message>
    <message>
        <source>写回原值</source>
        <translation>Put back</translation>
    </message>
    <message>
        <source>以后再说</source>
        <translation>Later</translation>
    </message>
    <message>
        <source>原值已写回并回读一致。</source>
        <translation>The words are back on the driver and read back the same.</translation>
    </message>
    <message>
        <source>原值未能写回（%1），记录保留。</source>
        <translation>The words could not be put back (%1); the record is kept.</translation>
    </message>
</context>
<context>
    <name>NetworkPort</name>
    <message>
        <source>网络端口地址缺少主机名</source>
        <translation>The network port&apos;s address has no host</translation>
    </message>
    <message>
        <source>IPv6 地址缺少右方括号“]”</source>
        <translation>The IPv6 address lacks its closing bracket &quot;]&quot;</translation>
    </message>
    <message>
        <source>网络端口地址缺少端口号（主机:端口）</source>
        <translation>The network port&apos;s address has no port number (host:port)</translation>
    </message>
    <message>
        <source>端口号须为 1 到 65535 的整数</source>
        <translation>The port number must be a whole number from 1 to 65535</translation>
    </message>
    <message>
        <source>单元号须为 0 到 255 的整数</source>
        <translation>The unit id must be a whole number from 0 to 255</translation>
    </message>
    <message>
        <source>只有 tcp:// 地址可以带单元号（/单元号）</source>
        <translation>Only a tcp:// address can carry a unit id (/unit)</translation>
    </message>
</context>
<context>
    <name>PortList</name>
    <message>
        <source>VELTRO-9 模拟驱动器</source>
        <translation>VELTRO-9 simulated driver</translation>
    </message>
</context>
<context>
    <name>SessionFacts</name>
    <message>
        <source>适配器默认波特率</source>
        <translation>the adapter&apos;s baud rate</translation>
    </message>
    <message>
        <source>端口 %1</source>
        <translation>port %1</translation>
    </message>
    <message>
        <source>设备地址 %1</source>
        <translation>device address %1</translation>
    </message>
    <message>
        <source>设备 ID %1</source>
        <translation>device ID %1</translation>
    </message>
    <message>
        <source>固件 %1</source>
        <translation>firmware %1</translation>
    </message>
    <message>
        <source>程序版本 %1</source>
        <translation>program version %1</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>TForm2</name>
    <message>
        <source>软件信息</source>
        <translation>Software info</translation>
    </message>
    <message>
        <source>版本：</source>
        <translation>Version: </translation>
    </message>
    <message>
        <source>技术支持电话：</source>
        <translation>Support phone: </translation>
    </message>
    <message>
        <source>技术支持QQ：</source>
        <translation>Support QQ: </translation>
    </message>
    <message>
        <source>官方网店：单击这里进入</source>
        <translation>Web shop: click here to enter</translation>
    </message>
    <message>
        <source>公司网站：单击这里进入</source>
        <translation>Web site: click here to enter</translation>
    </message>
    <message>
        <source>VELTRO-9 驱动器制造商 版权所有</source>
        <translation>Copyright VELTRO-9 driver maker</translation>
    </message>
</context>
<context>
    <name>Tmainform</name>
    <message>
        <source>打开参数备份</source>
        <translation>Open parameter backup</translation>
    </message>
    <message>
        <source>保存参数备份</source>
        <translation>Save parameter backup</translation>
    </message>
    <message>
        <source>VELTRO-9无刷电机驱动器配置软件V2.33</source>
        <translation>VELTRO-9 BLDC Motor Driver Configuration Tool V2.33</translation>
    </message>
    <message>
        <source>设备信息</source>
        <translation>Device info</translation>
    </message>
    <message>
        <source>设备标识号：</source>
        <translation>Device ID:</translation>
    </message>
    <message>
        <source>固件版本：</source>
        <translation>Firmware:</translation>
    </message>
    <message>
        <source>最大电流(A)：</source>
        <translation>Max current(A):</translation>
    </message>
    <message>
        <source>读取信息</source>
        <translation>Read info</translation>
    </message>
    <message>
        <source>实时信息</source>
        <translation>Live status</translation>
    </message>
    <message>
        <source>电流(A)：</source>
        <translation>Current(A):</translation>
    </message>
    <message>
        <source>速度(RPM)：</source>
        <translation>Speed(RPM):</translation>
    </message>
    <message>
        <source>负载率(%)：</source>
        <translation>Load(%):</translation>
    </message>
    <message>
        <source>内部电压 (mV)</source>
        <translation>Internal voltage (mV)</translation>
    </message>
    <message>
        <source>外部电压 (mV)</source>
        <translation>External voltage (mV)</translation>
    </message>
    <message>
        <source>内部 电压(mV)：</source>
        <translation>Int. volt.(mV):</translation>
    </message>
    <message>
        <source>外部 电压(mV)：</source>
        <translation>Ext. volt.(mV):</translation>
    </message>
    <message>
        <source>SQ1 电平：</source>
        <translation>SQ1 level:</translation>
    </message>
    <message>
        <source>SQ2 电平：</source>
        <translation>SQ2 level:</translation>
    </message>
    <message>
        <source>使能电平：</source>
        <translation>Enable level:</translation>
    </message>
    <message>
        <source>刹车电平：</source>
        <translation>Brake level:</translation>
    </message>
    <message>
        <source>方向电平：</source>
        <translation>Direction level:</translation>
    </message>
    <message>
        <source>输入PWM (%)：</source>
        <translation>Input PWM(%):</translation>
    </message>
    <message>
        <source>控制模式：</source>
        <translation>Control mode:</translation>
    </message>
    <message>
        <source>电压(V)：</source>
        <translation>Voltage(V):</translation>
    </message>
    <message>
        <source>温度(℃)：</source>
        <translation>Temp.(°C):</translation>
    </message>
    <message>
        <source>异常状态：</source>
        <translation>Fault:</translation>
    </message>
    <message>
        <source>自动更新</source>
        <translation>Auto update</translation>
    </message>
    <message>
        <source>通讯设置</source>
        <translation>Link settings</translation>
    </message>
    <message>
        <source>串口号</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud</translation>
    </message>
    <message>
        <source>校 验</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>设备地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>(1~255,0为广播)</source>
        <translation>(1~255, 0 = all)</translation>
    </message>
    <message>
        <source>自动更新参数</source>
        <translation>Auto-read</translation>
    </message>
    <message>
        <source>打开串口</source>
        <translation>Open port</translation>
    </message>
    <message>
        <source>电机控制</source>
        <translation>Motor control</translation>
    </message>
    <message>
        <source>控制</source>
        <translation>Control</translation>
    </message>
    <message>
        <source>闭环控制时，控制目标为速度，单位为RPM；</source>
        <translation>Closed loop: the target is a speed in RPM;</translation>
    </message>
    <message>
        <source>开环控制时，控制目标为PWM，范围1~1000；</source>
        <translation>Open loop: the target is a PWM value, 1~1000;</translation>
    </message>
    <message>
        <source>控制目标</source>
        <translation>Target</translation>
    </message>
    <message>
        <source>停止方式</source>
        <translation>Stop mode</translation>
    </message>
    <message>
        <source>正常停止</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>紧急停止</source>
        <translation>Emergency</translation>
    </message>
    <message>
        <source>自由停止</source>
        <translation>Coast</translation>
    </message>
    <message>
        <source>启  动</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停  止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>测试</source>
        <translation>Test</translation>
    </message>
    <message>
        <source>相序学习</source>
        <translation>Learn phase</translation>
    </message>
    <message>
        <source>停止学习</source>
        <translation>End learning</translation>
    </message>
    <message>
        <source>电机参数</source>
        <translation>Motor params</translation>
    </message>
    <message>
        <source>额定电流(A)</source>
        <translation>Rated cur.(A)</translation>
    </message>
    <message>
        <source>电机极对数(对)</source>
        <translation>Pole pairs</translation>
    </message>
    <message>
        <source>最小转速(RPM)</source>
        <translation>Min speed(RPM)</translation>
    </message>
    <message>
        <source>最大转速(RPM)</source>
        <translation>Max speed(RPM)</translation>
    </message>
    <message>
        <source>闭环加速加速度(RPM/S)</source>
        <translation>CL acceleration(RPM/S)</translation>
    </message>
    <message>
        <source>闭环减速加速度(RPM/S)</source>
        <translation>CL deceleration(RPM/S)</translation>
    </message>
    <message>
        <source>开环加速加速度(%/S)</source>
        <translation>OL acceleration(%/S)</translation>
    </message>
    <message>
        <source>开环减速加速度(%/S)</source>
        <translation>OL deceleration(%/S)</translation>
    </message>
    <message>
        <source>电机相序数据</source>
        <translation>Phase order</translation>
    </message>
    <message>
        <source>电机学习状态</source>
        <translation>Learned</translation>
    </message>
    <message>
        <source>无感启动负载</source>
        <translation>Start load</translation>
    </message>
    <message>
        <source>停机模式</source>
        <translation>Stop mode</translation>
    </message>
    <message>
        <source>自动换向模式</source>
        <translation>Reverse mode</translation>
    </message>
    <message>
        <source>停机锁相电流(A)</source>
        <translation>Hold current(A)</translation>
    </message>
    <message>
        <source>读    取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>设    置</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>系统参数</source>
        <translation>System params</translation>
    </message>
    <message>
        <source>内部有效电压范围(mV)</source>
        <translation>Internal range(mV)</translation>
    </message>
    <message>
        <source>外部有效电压范围(mV)</source>
        <translation>External range(mV)</translation>
    </message>
    <message>
        <source>工作电压(V)</source>
        <translation>Supply(V)</translation>
    </message>
    <message>
        <source>过流关闭电流(A)</source>
        <translation>Overcurrent trip(A)</translation>
    </message>
    <message>
        <source>堵转</source>
        <translation>Stall</translation>
    </message>
    <message>
        <source>毫秒停机</source>
        <translation>ms, then stop</translation>
    </message>
    <message>
        <source>工作电压异常报警</source>
        <translation>Voltage alarm</translation>
    </message>
    <message>
        <source>PID 参数</source>
        <translation>PID params</translation>
    </message>
    <message>
        <source>速度 PID 参数：</source>
        <translation>Speed PID:</translation>
    </message>
    <message>
        <source>通讯参数</source>
        <translation>Comm params</translation>
    </message>
    <message>
        <source>485通讯</source>
        <translation>RS-485</translation>
    </message>
    <message>
        <source>通信中断</source>
        <translation>Link lost</translation>
    </message>
    <message>
        <source>秒制动</source>
        <translation>s, then brake</translation>
    </message>
    <message>
        <source>串口波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>检验方式</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>CAN通讯</source>
        <translation>CAN</translation>
    </message>
    <message>
        <source>模式</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>节点ID</source>
        <translation>Node ID</translation>
    </message>
    <message>
        <source>CANopen启动模式</source>
        <translation>CANopen start</translation>
    </message>
    <message>
        <source>心跳时间(mS)</source>
        <translation>Heartbeat(mS)</translation>
    </message>
    <message>
        <source>通讯数据</source>
        <translation>Traffic</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>TX</translation>
    </message>
    <message>
        <source>接收</source>
        <translation>RX</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>选项</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>加载备份参数</source>
        <translation>Load backup</translation>
    </message>
    <message>
        <source>参数备份</source>
        <translation>Save backup</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>写入全部参数</source>
        <translation>Write all parameters</translation>
    </message>
    <message>
        <source>此页的值来自备份文件，尚未写入驱动器</source>
        <translation>Values on this page come from a backup file and are not yet written to the driver</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>通讯记录</source>
        <translation>Traffic log</translation>
    </message>
    <message>
        <source>串口设备已断开，插回后将自动重新打开。</source>
        <translation>The serial device is gone; it will be opened again when it is plugged back in.</translation>
    </message>
    <message>
        <source>实时曲线</source>
        <translation>Live curves</translation>
    </message>
    <message>
        <source>调试助手</source>
        <translation>Tuning assistant</translation>
    </message>
    <message>
        <source>与网关 %1 的连接已断开，将自动重新连接。</source>
        <translation>The connection to the gateway %1 has dropped; it will be made again by itself.</translation>
    </message>
    <message>
        <source>网络端口 %1 的地址有误：%2。格式：rtu+tcp://主机:端口 或 tcp://主机:端口/单元号</source>
        <translation>The address of the network port %1 is wrong: %2. Form: rtu+tcp://host:port or tcp://host:port/unit</translation>
    </message>
    <message>
        <source>无法连接网关 %1（%2）：%3</source>
        <translation>Cannot connect to the gateway %1 (%2): %3</translation>
    </message>
    <message>
        <source>网络端口不使用此设置：波特率和校验由网关的串口设定，须与驱动器自身的设置一致。</source>
        <translation>Not used by a network port: the gateway&apos;s serial side sets the baud rate and parity, which must match the driver&apos;s own settings.</translation>
    </message>
    <message>
        <source>停止电机</source>
        <translation>Stop the motor</translation>
    </message>
</context>
<context>
    <name>TrafficLog</name>
    <message>
        <source>设备信息</source>
        <translation>device information</translation>
    </message>
    <message>
        <source>实时状态</source>
        <translation>live status</translation>
    </message>
    <message>
        <source>停止命令</source>
        <translation>stop command</translation>
    </message>
    <message>
        <source>运行目标</source>
        <translation>run target</translation>
    </message>
    <message>
        <source>相序学习</source>
        <translation>phase learning</translation>
    </message>
    <message>
        <source>电机参数</source>
        <translation>motor parameters</translation>
    </message>
    <message>
        <source>系统参数</source>
        <translation>system parameters</translation>
    </message>
    <message>
        <source>PID 参数</source>
        <translation>PID parameters</translation>
    </message>
    <message>
        <source>RS485 参数</source>
        <translation>RS-485 parameters</translation>
    </message>
    <message>
        <source>CAN 参数</source>
        <translation>CAN parameters</translation>
    </message>
    <message>
        <source>通讯参数</source>
        <translation>communication parameters</translation>
    </message>
    <message>
        <source>非法功能</source>
        <translation>illegal function</translation>
    </message>
    <message>
        <source>非法地址</source>
        <translation>illegal data address</translation>
    </message>
    <message>
        <source>非法数据值</source>
        <translation>illegal data value</translation>
    </message>
    <message>
        <source>从站设备故障</source>
        <translation>slave device failure</translation>
    </message>
    <message>
        <source>已确认，处理中</source>
        <translation>acknowledge</translation>
    </message>
    <message>
        <source>从站设备忙</source>
        <translation>slave device busy</translation>
    </message>
    <message>
        <source>存储奇偶校验错误</source>
        <translation>memory parity error</translation>
    </message>
    <message>
        <source>网关路径不可用</source>
        <translation>gateway path unavailable</translation>
    </message>
    <message>
        <source>网关目标设备无响应</source>
        <translation>gateway target device failed to respond</translation>
    </message>
    <message>
        <source>读 %1 %2</source>
        <translation>read %1 %2</translation>
    </message>
    <message>
        <source>写 %1 %2</source>
        <translation>write %1 %2</translation>
    </message>
    <message>
        <source>返回 %1 %2</source>
        <translation>reply %1 %2</translation>
    </message>
    <message>
        <source>确认 %1 %2</source>
        <translation>acknowledged %1 %2</translation>
    </message>
    <message>
        <source>异常 %1 %2</source>
        <translation>exception %1 %2</translation>
    </message>
    <message>
        <source>异常 %1</source>
        <translation>exception %1</translation>
    </message>
    <message>
        <source>长度错误 返回 %1</source>
        <translation>wrong length: reply %1</translation>
    </message>
    <message>
        <source>CRC 错误</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <source>功能码 %1</source>
        <translation>function code %1</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>接收</source>
        <translation>Received</translation>
    </message>
    <message>
        <source>无法识别，已丢弃</source>
        <translation>not a reply, discarded</translation>
    </message>
    <message>
        <source>适配器回显所发的请求，回显已跳过</source>
        <translation>the adapter echoes what it sends; the echo is skipped</translation>
    </message>
    <message>
        <source>超时</source>
        <translation>time-out</translation>
    </message>
    <message>
        <source>超时：%1</source>
        <translation>time-out: %1</translation>
    </message>
</context>
<context>
    <name>TrafficLogWindow</name>
    <message>
        <source>保存通讯记录</source>
        <translation>Save traffic log</translation>
    </message>
    <message>
        <source>通讯记录</source>
        <translation>Traffic log</translation>
    </message>
    <message>
        <source>只看错误</source>
        <translation>Errors only</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>文本文件 (*.txt)</source>
        <translation>Text files (*.txt)</translation>
    </message>
    <message>
        <source>通讯记录保存失败：%1（%2）</source>
        <translation>The traffic log could not be saved: %1 (%2)</translation>
    </message>
    <message>
        <source>通讯记录，保存于 %1，%2</source>
        <translation>Traffic log, saved %1, %2</translation>
    </message>
</context>
<context>
    <name>TuningAssistant</name>
    <message>
        <source>平稳</source>
        <translation>Smooth</translation>
    </message>
    <message>
        <source>标准</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>快速</source>
        <translation>Fast</translation>
    </message>
    <message>
        <source>增益</source>
        <translation>Gains</translation>
    </message>
    <message>
        <source>上升时间</source>
        <translation>Rise time</translation>
    </message>
    <message>
        <source>超调</source>
        <translation>Overshoot</translation>
    </message>
    <message>
        <source>调节时间</source>
        <translation>Settling time</translation>
    </message>
    <message>
        <source>稳态误差</source>
        <translation>Steady-state error</translation>
    </message>
    <message>
        <source>驱动器未在规定时间内应答。</source>
        <translation>The driver did not answer in time.</translation>
    </message>
    <message>
        <source>已由操作员停止。</source>
        <translation>Stopped by the operator.</translation>
    </message>
    <message>
        <source>调试助手</source>
        <translation>Tuning assistant</translation>
    </message>
    <message>
        <source>目标速度(RPM)：</source>
        <translation>Target speed (RPM):</translation>
    </message>
    <message>
        <source>起始速度(RPM)：</source>
        <translation>From speed (RPM):</translation>
    </message>
    <message>
        <source>不勾选时从静止开始阶跃</source>
        <translation>Unchecked, the step starts from rest</translation>
    </message>
    <message>
        <source>时长(s)：</source>
        <translation>Duration (s):</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>“自动”：加速时间再加 2 秒</source>
        <translation>&quot;Auto&quot;: the ramp time plus 2 s</translation>
    </message>
    <message>
        <source>开始阶跃</source>
        <translation>Start step</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>导出 CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>所有阶跃的采样数据</source>
        <translation>The samples of every step</translation>
    </message>
    <message>
        <source>导出 JSON</source>
        <translation>Export JSON</translation>
    </message>
    <message>
        <source>所有阶跃的指标与增益</source>
        <translation>The figures and gains of every step</translation>
    </message>
    <message>
        <source>风格：</source>
        <translation>Style:</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>还原</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>写回本窗口首次读到的增益并读回确认</source>
        <translation>Write back the gains this window first read, and read them back</translation>
    </message>
    <message>
        <source>时间(s)</source>
        <translation>Time (s)</translation>
    </message>
    <message>
        <source>速度(RPM)</source>
        <translation>Speed (RPM)</translation>
    </message>
    <message>
        <source>无</source>
        <translation>none</translation>
    </message>
    <message>
        <source>（振荡）</source>
        <translation> (oscillating)</translation>
    </message>
    <message>
        <source>这次响应无法拟合模型，没有建议。</source>
        <translation>No model fits this response; no suggestion.</translation>
    </message>
    <message>
        <source>目标速度</source>
        <translation>Target speed</translation>
    </message>
    <message>
        <source>预测：%1</source>
        <translation>Predicted: %1</translation>
    </message>
    <message>
        <source>还没有读到过增益，无可还原。</source>
        <translation>No gains have been read yet; nothing to restore.</translation>
    </message>
    <message>
        <source>写入 %1 后读回的是 %2。</source>
        <translation>%1 was written, but %2 was read back.</translation>
    </message>
    <message>
        <source>已写入并读回确认：%1</source>
        <translation>Written and confirmed by read-back: %1</translation>
    </message>
    <message>
        <source>%1 波特时线路每秒约能传送 %2 个速度读数，阶跃的指标至少需要每秒 %3 个；阶跃测试请用 115200 波特。未发送任何命令。</source>
        <translation>At %1 baud the line carries about %2 speed readings a second; a step&apos;s figures need at least %3 a second: use 115200 baud for a step test. Nothing was sent.</translation>
    </message>
    <message>
        <source>读数受串口适配器限制而不是线路：每次往返比线路所需多 %1 ms。</source>
        <translation>Readings are limited by the serial adapter, not the line: each round trip takes %1 ms more than the line needs.</translation>
    </message>
    <message>
        <source>只有 %1 个速度读数（每秒 %2 个）：阶跃的指标至少需要 %3 个、每秒 %4 个以上；驱动器或适配器应答太慢。</source>
        <translation>Only %1 speed readings (%2 a second): a step&apos;s figures need at least %3, at %4 a second or more; the driver or the adapter answered too slowly.</translation>
    </message>
    <message>
        <source>通信中断制动时间（R80）在测试期间为 1 秒，已恢复为驱动器原来的 %1 秒并读回确认。</source>
        <translation>The link-loss stop time (R80) was 1 s during the test; the driver&apos;s own %1 s is back, confirmed by read-back.</translation>
    </message>
    <message>
        <source>通信中断制动时间（R80）写回 %1 秒后读回的是 %2 秒。</source>
        <translation>The link-loss stop time (R80) holds %2 s after the driver&apos;s own %1 s was written back.</translation>
    </message>
    <message>
        <source>通信中断制动时间（R80）未能恢复为驱动器原来的 %1 秒：请在通信参数页写回。</source>
        <translation>The link-loss stop time (R80) could not be put back to the driver&apos;s own %1 s: write it back on the communication page.</translation>
    </message>
    <message>
        <source>已还原并读回确认：%1</source>
        <translation>Restored and confirmed by read-back: %1</translation>
    </message>
    <message>
        <source>速度环为开环（Kp 为 0），运行目标将是占空比而不是速度；未发送任何命令。</source>
        <translation>The speed loop is open (Kp is 0): the run target would be a duty cycle, not a speed. Nothing was sent.</translation>
    </message>
    <message>
        <source>目标速度 %1 RPM 超出驱动器的速度范围 %2 至 %3 RPM；未发送任何命令。</source>
        <translation>The target speed %1 RPM is outside the driver&apos;s speed range %2 to %3 RPM. Nothing was sent.</translation>
    </message>
    <message>
        <source>起始速度 %1 RPM 超出驱动器的速度范围 %2 至 %3 RPM；未发送任何命令。</source>
        <translation>The from speed %1 RPM is outside the driver&apos;s speed range %2 to %3 RPM. Nothing was sent.</translation>
    </message>
    <message>
        <source>电机将按目标速度 %1 RPM 转动。请确认电机和负载可以安全运转。继续吗？</source>
        <translation>The motor will turn at the target speed of %1 RPM. Make sure the motor and its load can run safely. Go on?</translation>
    </message>
    <message>
        <source>操作员未确认；未发送任何命令。</source>
        <translation>Not confirmed. Nothing was sent.</translation>
    </message>
    <message>
        <source>正在进行……</source>
        <translation>Working…</translation>
    </message>
    <message>
        <source>%1 已发送停止命令。</source>
        <translation>%1 The stop command was sent.</translation>
    </message>
    <message>
        <source>驱动器报告故障 %1；未发送任何命令。</source>
        <translation>The driver reports fault %1. Nothing was sent.</translation>
    </message>
    <message>
        <source>电机正在以 %1 RPM 转动：请先停止电机，或勾选起始速度；未发送任何命令。</source>
        <translation>The motor is turning at %1 RPM: stop it first, or check the from speed. Nothing was sent.</translation>
    </message>
    <message>
        <source>%1 串口已关闭，停止命令未能发出。</source>
        <translation>%1 The port is closed: the stop command could not be sent.</translation>
    </message>
    <message>
        <source>调试助手窗口已关闭。</source>
        <translation>The tuning assistant was closed.</translation>
    </message>
    <message>
        <source>串口即将关闭。</source>
        <translation>The port is closing.</translation>
    </message>
    <message>
        <source>运行命令未能发出。</source>
        <translation>The run command could not be sent.</translation>
    </message>
    <message>
        <source>驱动器报告故障 %1。</source>
        <translation>The driver reports fault %1.</translation>
    </message>
    <message>
        <source>速度未能稳定在起始速度 %1 RPM。</source>
        <translation>The speed did not settle at the from speed of %1 RPM.</translation>
    </message>
    <message>
        <source>速度持续振荡（峰峰值 %1 RPM，%2 Hz），阶跃已中止。</source>
        <translation>The speed keeps oscillating (%1 RPM peak to peak, %2 Hz); the step was ended.</translation>
    </message>
    <message>
        <source>阶跃 #%1 完成：%2 个采样，每秒 %3 个。</source>
        <translation>Step #%1 done: %2 samples, %3 a second.</translation>
    </message>
    <message>
        <source>（电流限幅）</source>
        <translation> (current-limited)</translation>
    </message>
    <message>
        <source>电流峰值 %1 A，限幅 %2 A（1.5 × R40，或 R2 较小时取 R2）</source>
        <translation>Current peak %1 A, limit %2 A (1.5 × R40, or R2 where less)</translation>
    </message>
    <message>
        <source>#%1 的响应由电流限幅决定，而不是增益：不据此建议增益。</source>
        <translation>The current limit, not the gains, set the response of #%1: no gains are suggested from it.</translation>
    </message>
    <message>
        <source>到 90 % 为止 %1 % 的电流读数处于限幅 %2 A：这些指标描述的是电流限幅，而不是增益。</source>
        <translation>The current was at its limit of %2 A in %1 % of the readings up to 90 %: these figures describe the current limit, not the gains.</translation>
    </message>
    <message>
        <source>最后一次阶跃的响应由电流限幅决定，不据此判断或建议增益。</source>
        <translation>The current limit set the last step&apos;s response: no gains were judged or suggested from it.</translation>
    </message>
    <message>
        <source>电流限幅决定了这次响应：以相同增益在减半的阶跃 %1 → %2 RPM 上再试一次。</source>
        <translation>The current limit set this response: the same gains again on a step half as large, %1 → %2 RPM.</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>导出阶跃采样</source>
        <translation>Export step samples</translation>
    </message>
    <message>
        <source>JSON 文件 (*.json)</source>
        <translation>JSON files (*.json)</translation>
    </message>
    <message>
        <source>导出阶跃指标</source>
        <translation>Export step figures</translation>
    </message>
    <message>
        <source>自动调试</source>
        <translation>Auto-tune</translation>
    </message>
    <message>
        <source>电机正在以 %1 RPM 转动：请先停止电机，或勾选起始速度。</source>
        <translation>The motor is turning at %1 RPM: stop it first, or check the from speed.</translation>
    </message>
    <message>
        <source>阶跃</source>
        <translation>Step</translation>
    </message>
    <message>
        <source>整定增益：工作速度附近的小阶跃，测试期间加减速（R51/R52）最快</source>
        <translation>Tuning the gains: a small step around the operating speed, the ramps (R51/R52) fastest during the test</translation>
    </message>
    <message>
        <source>我的机器表现如何：大阶跃，按驱动器自己的加减速（R51/R52）</source>
        <translation>What my machine does: a large step at the driver&apos;s own ramps (R51/R52)</translation>
    </message>
    <message>
        <source>工作速度(RPM)：</source>
        <translation>Operating speed (RPM):</translation>
    </message>
    <message>
        <source>小阶跃</source>
        <translation>Small step</translation>
    </message>
    <message>
        <source>在工作速度附近做最大速度 %1 % 的阶跃，判断增益；加减速（R51/R52）只在阶跃时设为最快，之后写回驱动器原来的值并读回确认</source>
        <translation>A step of %1 % of the maximum speed around the operating speed, to judge the gains; the ramps (R51/R52) are fastest for the step alone, then the driver&apos;s own are written back and read back</translation>
    </message>
    <message>
        <source>看看机器自己的表现：其响应由加减速斜坡决定，不据此建议增益</source>
        <translation>See what the machine itself does: the ramps shape this response, so no gains are suggested from it</translation>
    </message>
    <message>
        <source>写入建议增益，读回确认，再做一次小阶跃</source>
        <translation>Write the suggested gains, read them back, then a small step</translation>
    </message>
    <message>
        <source>按所选风格在工作速度附近自动做小阶跃并调整增益，最多 %1 次</source>
        <translation>Small steps around the operating speed, adjusting the gains for the chosen style, at most %1 steps</translation>
    </message>
    <message>
        <source>小阶跃 %1 → %2 RPM</source>
        <translation>small %1 → %2 RPM</translation>
    </message>
    <message>
        <source>大阶跃 %1 → %2 RPM</source>
        <translation>large %1 → %2 RPM</translation>
    </message>
    <message>
        <source>先在工作速度附近做一次小阶跃，再给出建议增益。</source>
        <translation>Run a small step around the operating speed first; gains are suggested from it.</translation>
    </message>
    <message>
        <source>大阶跃的响应由加减速斜坡决定，不据此建议增益：请在工作速度附近做一次小阶跃。</source>
        <translation>A large step&apos;s response is shaped by the ramps, so no gains are suggested from it: run a small step around the operating speed.</translation>
    </message>
    <message>
        <source>建议（据 #%2）：%1</source>
        <translation>Suggested (from #%2): %1</translation>
    </message>
    <message>
        <source>阶跃为最大速度的 %1 %</source>
        <translation>a step of %1 % of the maximum speed</translation>
    </message>
    <message>
        <source>阶跃 %1 → %2 RPM</source>
        <translation>step %1 → %2 RPM</translation>
    </message>
    <message>
        <source>加减速时间（R51/R52）未能恢复为驱动器原来的 %1 / %2 RPM/s：请在电机参数页写回。</source>
        <translation>The ramps (R51/R52) could not be put back to the driver&apos;s own %1 / %2 RPM/s: write them back on the motor page.</translation>
    </message>
    <message>
        <source>加减速时间（R51/R52）在小阶跃期间为最快，已恢复为驱动器原来的 %1 / %2 RPM/s 并读回确认。</source>
        <translation>The ramps (R51/R52) were fastest during the small steps; the driver&apos;s own %1 / %2 RPM/s are back, confirmed by read-back.</translation>
    </message>
    <message>
        <source>工作速度 %1 RPM 超出驱动器的速度范围 %2 至 %3 RPM；未发送任何命令。</source>
        <translation>The operating speed %1 RPM is outside the driver&apos;s speed range %2 to %3 RPM. Nothing was sent.</translation>
    </message>
    <message>
        <source>小阶跃的起始速度 %1 RPM 超出驱动器的速度范围 %2 至 %3 RPM；未发送任何命令。</source>
        <translation>The small step&apos;s start speed %1 RPM is outside the driver&apos;s speed range %2 to %3 RPM. Nothing was sent.</translation>
    </message>
    <message numerus="yes">
        <source>自动调试完成（%n 次阶跃，%2），达到所选风格：驱动器中的增益为 %1。</source>
        <translation>
            <numerusform>Auto-tune done in %n step (%2), the chosen style met: the driver now holds %1.</numerusform>
            <numerusform>Auto-tune done in %n steps (%2), the chosen style met: the driver now holds %1.</numerusform>
        </translation>
    </message>
    <message>
        <source>时间常数 %1 s</source>
        <translation>time constant %1 s</translation>
    </message>
    <message>
        <source>无时间常数（积分环节）</source>
        <translation>no time constant (an integrator)</translation>
    </message>
    <message>
        <source>模型中超调 %1 %，稳定</source>
        <translation>on the model: overshoot %1 %, settled</translation>
    </message>
    <message>
        <source>模型中超调 %1 %，未稳定</source>
        <translation>on the model: overshoot %1 %, not settled</translation>
    </message>
    <message>
        <source>自动调试已停止：已写回调试前的增益 %1。</source>
        <translation>Auto-tune stopped: the gains from before, %1, were written back.</translation>
    </message>
    <message numerus="yes">
        <source>自动调试结束（%n 次阶跃，%2），未达到所选风格：已写回调试前的增益 %1。</source>
        <translation>
            <numerusform>Auto-tune ended after %n step (%2) without meeting the chosen style: the gains from before, %1, were written back.</numerusform>
            <numerusform>Auto-tune ended after %n steps (%2) without meeting the chosen style: the gains from before, %1, were written back.</numerusform>
        </translation>
    </message>
    <message>
        <source>识别的电机（据 #%1，闭环，已知增益）：%2 RPM/s 每单位输出，%3，死区时间 %4 ms，保持起始速度的输出 %5，拟合残差 %6 RPM。SIMC：%7；核对后：%8（%9）。</source>
        <translation>Motor identified from #%1 (closed loop, its gains known): %2 RPM/s per unit of the law, %3, dead time %4 ms, %5 units of the law holding the start speed, fitted within %6 RPM rms. SIMC: %7; checked: %8 (%9).</translation>
    </message>
    <message>
        <source>（达到电流限幅，之后由增益决定）</source>
        <translation> (current limit reached; the gains shaped what followed)</translation>
    </message>
    <message>
        <source>（电流限幅，建议的增益平稳）</source>
        <translation> (current-limited; the advice&apos;s gains, calm)</translation>
    </message>
    <message>
        <source>到 90 % 为止 %1 % 的电流读数处于限幅 %2 A，但按该限幅识别的电机表明之后的响应由增益决定：这些指标算作增益的。</source>
        <translation>The current was at its limit of %2 A in %1 % of the readings up to 90 %, but the plant identified with that limit shows the gains shaped what followed: these figures count as the gains&apos;.</translation>
    </message>
    <message>
        <source>到 90 % 为止 %1 % 的电流读数处于限幅 %2 A：指标由限幅决定；这组增益是按该限幅识别的电机的建议，在这次阶跃上平稳并已稳定。</source>
        <translation>The current was at its limit of %2 A in %1 % of the readings up to 90 %: the figures are the limit&apos;s; the gains are the advice for the plant identified with that limit, calm and settled on this step.</translation>
    </message>
    <message>
        <source>这是从静止到 %1 RPM 的过程，速度未在那里稳定：调试据此判断增益。</source>
        <translation>This was the way from rest to %1 RPM, which never settled there: the tuning judges the gains from it.</translation>
    </message>
    <message>
        <source>下一组增益据按该限幅识别的电机给出。</source>
        <translation>The next gains come from the plant identified with the limit.</translation>
    </message>
    <message>
        <source>#%1（这组增益自己的阶跃）：</source>
        <translation>#%1 (these gains&apos; own step): </translation>
    </message>
    <message>
        <source>速度噪声使这些指标过于不确定，无法判断风格：以相同增益在加倍的阶跃 %1 → %2 RPM 上再试一次。</source>
        <translation>The speed&apos;s noise left those figures too uncertain to tell the style: the same gains again on a step twice as large, %1 → %2 RPM.</translation>
    </message>
</context>
</TS>
