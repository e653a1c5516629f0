// Runs the configured Java program inside the launcher's own process.
#pragma once

namespace tovik {

class Properties;
struct JavaVM;

class JVMLauncher {
public:
    explicit JVMLauncher(Properties* properties);
    virtual ~JVMLauncher() = default;

    void launch();

    static JVMLauncher* s_instance;

private:
    Properties* m_properties;
    JavaVM* m_javaVM = nullptr;
};

}  // namespace tovik
