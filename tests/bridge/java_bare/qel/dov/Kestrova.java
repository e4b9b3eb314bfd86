package qel.dov;

// An activity class that has none of the methods the core calls: every call must stop at the lookup.
public class Kestrova {
    public static int activityCalls = 0;

    public static Object KestrovaActivity() {
        ++activityCalls;
        return new Kestrova();
    }
}
