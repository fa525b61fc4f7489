import { titledPage } from '@/components/TitledPage';

export default titledPage('首页装修');
