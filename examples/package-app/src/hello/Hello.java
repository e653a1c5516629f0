package hello;

import java.awt.GraphicsEnvironment;
import javax.swing.JOptionPane;

/** The example application of the Tovik package: shows what it was started with. */
public final class Hello {
    private Hello() {
    }

    public static void main(String[] args) {
        String text = "Hello from a Tovik-launched application.\n"
                + "Java " + System.getProperty("java.version") + " from " + System.getProperty("java.home") + "\n"
                + "Maximum heap: " + (Runtime.getRuntime().maxMemory() >> 20) + " MB\n"
                + "Class path: " + System.getProperty("java.class.path") + "\n"
                + "Arguments: " + String.join(" ", args);
        if (GraphicsEnvironment.isHeadless()) {
            System.out.println(text);
        } else {
            JOptionPane.showMessageDialog(null, text, "Tovik example", JOptionPane.INFORMATION_MESSAGE);
        }
    }
}
