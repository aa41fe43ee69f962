/* A tiny library the tests open and close at run time. */
int sample_add(int a, int b)
{
    return a + b;
}
