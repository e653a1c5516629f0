package demo;

// The example application: shows what the launcher handed to Java.
public class Demo {
    public static void main(String[] args) {
        System.out.println("Hello from a Java program started by Tovik.");
        System.out.println("Arguments (" + args.length + "):");
        for (int i = 0; i < args.length; i++) System.out.println("  [" + i + "] " + args[i]);
        System.out.println("Properties:");
        String[] names = {"java.version", "java.home", "java.class.path", "user.dir", "process.id", "demo.greeting"};
        for (String name : names) System.out.println("  " + name + " = " + System.getProperty(name));
        System.out.println("  max heap = " + Runtime.getRuntime().maxMemory() / (1024 * 1024) + " MB");
    }
}
