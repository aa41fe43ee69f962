/* The smallest plugin: the version alone. */
int ks_version(void)
{
    return 8;
}
